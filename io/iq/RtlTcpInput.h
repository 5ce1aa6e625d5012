#pragma once

#include "IqInput.h"
#include "RtlTcpProtocol.h"
#include "TcpClient.h"

#include <cstdint>
#include <string>
#include <vector>

// What an rtl_tcp server is told to do.
struct RtlTcpSettings {
    std::string host = "127.0.0.1";
    int port = 1234;
    double sampleRateHz = 2048000.0;
    double centreHz = 0.0;
    bool automaticGain = true;
    double gainDb = 0.0; // when not automatic
};

// The samples of an rtl_tcp server (rtl_tcp itself, or an SDR program's rtl_tcp
// server mode): on opening, the greeting is read and the server is told the sample
// rate, the centre frequency, the gain mode and the gain; then its cu8 stream is
// read as it comes. A closed or failed connection fails the input; opening it again
// connects again.
class CRtlTcpInput final : public IqInput {
public:
    static constexpr int kMaxSamplesPerRead = 16384;
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};
    static constexpr std::chrono::milliseconds kGreetingTimeout{3000};

    explicit CRtlTcpInput(RtlTcpSettings settings);

    int Open() override;
    int Read(IqSample* out, int count) override;
    void Close() override;
    double SampleRateHz() const override { return settings_.sampleRateHz; }
    double CentreHz() const override { return settings_.centreHz; }
    bool IsLive() const override { return true; }
    std::string Name() const override;

    // After Open: what the server said of itself.
    const rtltcp::Greeting& ServerGreeting() const { return greeting_; }

private:
    bool Send(rtltcp::Command command, uint32_t value);

    const RtlTcpSettings settings_;
    TcpClient connection_;
    rtltcp::Greeting greeting_;
    std::vector<uint8_t> bytes_;
    bool oddByte_ = false; // bytes_[0] holds an I whose Q is still to come
};
