#include "CatRigProbe.h"

#include <system_error>

CCatRigProbe::CCatRigProbe() : open_(OpenHamlibRig) {}

CCatRigProbe::~CCatRigProbe()
{
    if (thread_.joinable()) thread_.join();
}

void CCatRigProbe::SetOpener(CatRigOpener opener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = std::move(opener);
}

bool CCatRigProbe::Start(const CatRigSettings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == kRunning) return false;
    if (thread_.joinable()) thread_.join(); // it has given its result and is ending
    state_ = kRunning;
    try {
        thread_ = std::thread(&CCatRigProbe::Run, this, settings);
    } catch (const std::system_error&) {
        state_ = kFailed;
        text_ = "cannot start the test";
    }
    return true;
}

CCatRigProbe::State CCatRigProbe::Result(int64_t* hz, std::string* text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (hz) *hz = state_ == kPassed ? hz_ : 0;
    if (text) *text = state_ == kRunning ? std::string() : text_;
    return state_;
}

void CCatRigProbe::Run(const CatRigSettings& settings)
{
    CatRigOpener open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open = open_;
    }
    std::string reason;
    int64_t hz = 0;
    std::unique_ptr<CatRig> rig = open(settings, &reason);
    const bool read = rig && rig->ReadFrequency(&hz, &reason);
    rig.reset(); // the radio is free again before the result is given
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = read ? kPassed : kFailed;
    hz_ = hz;
    text_ = read ? FormatRadioFrequency(hz) : "No answer from " + DescribeCatRig(settings) + " (" + reason + ")";
}
