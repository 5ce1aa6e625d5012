/*
 * Adapts CSoapyDevice to IqInput: Open turns the device's open result into a kIq code, and Read
 * waits up to kReadWaitMs for each batch.
 */
#include "SoapyIqInput.h"

namespace {

constexpr int kReadWaitMs = 100;

} // namespace

int CSoapyIqInput::Open()
{
    ClearFailure();
    switch (device_.Open(settings_)) {
    case CSoapyDevice::kOpened:
        return 0;
    case CSoapyDevice::kNoMatch:
        return Fail(kIqNoDevice, device_.Reason());
    case CSoapyDevice::kRefused:
        break;
    }
    return Fail(kIqDeviceFailed, device_.Reason());
}

int CSoapyIqInput::Read(IqSample* out, int count)
{
    const int got = device_.Read(out, count, kReadWaitMs);
    // A timeout is not a failure: kWaiting tells the caller that nothing has arrived yet.
    if (got == CSoapyDevice::kTimedOut) return kWaiting;
    if (got < 0) {
        Fail(kIqDeviceFailed, "the device stopped delivering: " + device_.Reason());
        return -1;
    }
    return got;
}
