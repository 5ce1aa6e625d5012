#include "CatRigLink.h"

CCatRigLink::CCatRigLink(int retrySeconds) : open_(OpenHamlibRig), retrySeconds_(retrySeconds) {}

void CCatRigLink::Configure(const CatRigSettings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

CatRigSettings CCatRigLink::Settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

CCatRigLink::Status CCatRigLink::GetStatus() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void CCatRigLink::Begin()
{
    rig_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = Status();
}

bool CCatRigLink::Connect()
{
    const CatRigSettings settings = Settings();
    const std::string where = DescribeCatRig(settings);
    Report(kConnecting, "Rig control: connecting to " + where);

    std::string reason;
    std::unique_ptr<CatRig> rig = open_(settings, &reason);
    int64_t hz = 0;
    if (rig && !rig->ReadFrequency(&hz, &reason)) rig.reset();
    if (!rig) {
        ReportRetrying("no answer from " + where, reason);
        return false;
    }
    rig_ = std::move(rig);
    baseHz_ = hz;
    stepsHz_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    status_.state = kConnected;
    status_.radioHz = hz;
    status_.text = "Rig control: radio at " + FormatRadioFrequency(hz) + " through " + where;
    return true;
}

bool CCatRigLink::Step(int hz)
{
    if (!rig_) return false;
    const int64_t target = baseHz_ + stepsHz_ + hz;
    std::string reason;
    if (!rig_->SetFrequency(target, &reason)) {
        rig_.reset();
        ReportRetrying("lost " + DescribeCatRig(Settings()), reason);
        return false;
    }
    stepsHz_ += hz;
    std::lock_guard<std::mutex> lock(mutex_);
    status_.radioHz = target;
    status_.movedHz += hz;
    return true;
}

void CCatRigLink::End()
{
    rig_.reset();
    Report(kOff, std::string());
}

void CCatRigLink::Report(State state, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_.state = state;
    status_.text = text;
}

void CCatRigLink::ReportRetrying(const std::string& what, const std::string& reason)
{
    Report(kRetrying, "Rig control: " + what + " (" + reason + "); receiving goes on, retrying every " +
                          std::to_string(retrySeconds_) + " s");
}
