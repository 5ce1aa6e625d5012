#include "RtlTcpInput.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr auto kReadWait = std::chrono::milliseconds(100);
constexpr auto kCommandTimeout = std::chrono::milliseconds(1000);

// A NaN fails both comparisons, so it is rejected too.
bool FitsUnsigned32(double value) { return value >= 0.0 && value <= 4294967295.0; }

} // namespace

CRtlTcpInput::CRtlTcpInput(RtlTcpSettings settings) : settings_(std::move(settings)) {}

std::string CRtlTcpInput::Name() const
{
    // A host with a colon is an IPv6 address and is put in brackets, the form that
    // ParseRtlTcpAddress reads back.
    const bool v6 = settings_.host.find(':') != std::string::npos;
    return "rtl_tcp " + (v6 ? "[" + settings_.host + "]" : settings_.host) + ":" + std::to_string(settings_.port);
}

int CRtlTcpInput::Open()
{
    // Closing first lets Open be called again on a failed input, and it then connects from
    // scratch.
    Close();
    ClearFailure();
    if (!FitsUnsigned32(settings_.centreHz) || !(settings_.centreHz > 0.0)) {
        return Fail(kIqBadSettings, "rtl_tcp takes a centre frequency from 1 Hz to 4.29 GHz");
    }
    if (!FitsUnsigned32(settings_.sampleRateHz) || !(settings_.sampleRateHz > 0.0)) {
        return Fail(kIqBadSettings, "rtl_tcp takes a sample rate up to 4294967295 samples/s");
    }
    try {
        // Two bytes per sample, enough for the largest read, including a held byte.
        bytes_.assign(2 * kMaxSamplesPerRead, 0);
    } catch (const std::bad_alloc&) {
        return Fail(kIqCannotRead, "out of memory");
    }
    if (!connection_.Connect(settings_.host, settings_.port, kConnectTimeout)) {
        return Fail(kIqCannotConnect, connection_.Reason());
    }
    uint8_t greeting[rtltcp::kGreetingBytes];
    std::string reason;
    if (!connection_.ReadExactly(greeting, sizeof greeting, kGreetingTimeout)) {
        reason = "no greeting: " + connection_.Reason();
        Close();
        return Fail(kIqNotRtlTcp, reason);
    }
    if (!rtltcp::ParseGreeting(greeting, &greeting_, &reason)) {
        Close();
        return Fail(kIqNotRtlTcp, reason);
    }
    // The && stops at the first send that fails. The gain goes in tenths of a dB and a negative
    // one is clamped to 0, so 20.7 dB is sent as 207.
    const bool told =
        Send(rtltcp::kSetSampleRate, static_cast<uint32_t>(std::lround(settings_.sampleRateHz))) &&
        Send(rtltcp::kSetFrequency, static_cast<uint32_t>(std::llround(settings_.centreHz))) &&
        Send(rtltcp::kSetGainMode, settings_.automaticGain ? 0 : 1) &&
        (settings_.automaticGain ||
         Send(rtltcp::kSetGain, static_cast<uint32_t>(std::max(0L, std::lround(10.0 * settings_.gainDb)))));
    if (!told) {
        // The connection's reason is copied before Close runs, and Fail reports the copy.
        reason = connection_.Reason();
        Close();
        return Fail(kIqConnectionLost, reason);
    }
    return 0;
}

bool CRtlTcpInput::Send(rtltcp::Command command, uint32_t value)
{
    const auto bytes = rtltcp::EncodeCommand(command, value);
    return connection_.WriteAll(bytes.data(), bytes.size(), kCommandTimeout);
}

int CRtlTcpInput::Read(IqSample* out, int count)
{
    count = std::min(count, kMaxSamplesPerRead);
    const size_t held = oddByte_ ? 1 : 0;
    // The held byte already fills bytes_[0], so one byte fewer is asked for and the total stays
    // within 2*count.
    const int got = connection_.ReadWithin(bytes_.data() + held, 2 * static_cast<size_t>(count) - held, kReadWait);
    if (got == TcpClient::kNothing) return kWaiting;
    if (got == 0) {
        Fail(kIqConnectionLost, "the server closed the connection");
        return -1;
    }
    if (got < 0) {
        Fail(kIqConnectionLost, connection_.Reason());
        return -1;
    }
    // For example, one held byte plus 4 new bytes gives 5 bytes, which is 2 samples, and the fifth
    // byte is moved to the front to wait for its Q.
    const size_t bytes = held + static_cast<size_t>(got);
    const size_t samples = bytes / 2;
    ConvertIqSamples(IqFormat::kCu8, bytes_.data(), samples, out);
    oddByte_ = bytes % 2 != 0;
    if (oddByte_) bytes_[0] = bytes_[bytes - 1];
    // A single byte on its own makes no sample yet, so it counts as waiting, not as the end of the
    // stream.
    if (samples == 0) return kWaiting;
    return static_cast<int>(samples);
}

void CRtlTcpInput::Close()
{
    connection_.Close();
    // A byte left over from the old connection must not be paired with the first byte of a new
    // one.
    oddByte_ = false;
}
