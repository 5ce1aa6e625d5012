/*
 * Keeps one serial handle that the rig thread opens on its first line change or write and drops
 * after any failure, so the next call opens it again. The host swaps the opener and line settings
 * under lock_, and each opening also takes lock_, so a change takes effect at the next opening.
 * Writes open through OpenForLines and then apply the line settings.
 */
#include "SerialLink.h"

CSerialLink::CSerialLink() : open_(OpenSerialPort) {}

void CSerialLink::SetOpener(Opener opener)
{
    std::lock_guard<std::mutex> lock(lock_);
    open_ = std::move(opener);
}

void CSerialLink::SetLineSettings(const SerialLineSettings& settings)
{
    std::lock_guard<std::mutex> lock(lock_);
    lineSettings_ = settings;
}

SerialLineSettings CSerialLink::LineSettings()
{
    std::lock_guard<std::mutex> lock(lock_);
    return lineSettings_;
}

bool CSerialLink::CanOpen(int port)
{
    std::lock_guard<std::mutex> lock(lock_);
    return open_(port) != nullptr;
}

bool CSerialLink::SetLines(LineState state)
{
    // A repeated state is skipped before anything is opened. The state is recorded even when
    // opening then fails, so the same state is not tried again until ForgetLineState.
    if (port_ == 0 || state == lastLineState_) return false;
    lastLineState_ = state;
    if (!OpenForLines()) return false;

    bool rts;
    bool dtr;
    switch (state) {
    case kStepUp:
        rts = handle_->SetRts(true);
        dtr = handle_->SetDtr(false);
        break;
    case kStepDown:
        dtr = handle_->SetDtr(true);
        rts = handle_->SetRts(false);
        break;
    default:
        rts = handle_->SetRts(false);
        dtr = handle_->SetDtr(false);
        break;
    }
    const bool ok = rts && dtr;
    // Closed on purpose, or because an unplugged USB adapter failed here: the next
    // step opens it afresh.
    if (state == kLinesClosed || !ok) Close();
    return ok;
}

bool CSerialLink::OpenForLines()
{
    if (handle_) return true;
    const int port = port_;
    if (port == 0) return false;
    std::lock_guard<std::mutex> lock(lock_);
    handle_ = open_(port);
    return handle_ != nullptr;
}

bool CSerialLink::OpenForCommands()
{
    if (handle_) return true;
    if (!OpenForLines()) return false;
    SerialLineSettings settings;
    {
        std::lock_guard<std::mutex> lock(lock_);
        settings = lineSettings_;
    }
    // A port that opens but refuses the settings is closed, so the next write tries both again.
    if (handle_->Configure(settings)) return true;
    Close();
    return false;
}

bool CSerialLink::Write(const uint8_t* bytes, int count)
{
    if (!OpenForCommands() || count == 0) return false;
    if (handle_->Write(bytes, count) != count) {
        Close(); // the next command opens it again
        return false;
    }
    return true;
}
