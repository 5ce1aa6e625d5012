#pragma once

#include "ArrivalWatch.h"
#include "RawAudio.h"
#include "ResampledSource.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Raw 16-bit audio read from a file descriptor, as a pipe from rtl_fm or sox brings
// it: blocks as the bytes come, the end of the input ends the source (after a last
// block padded with silence). The descriptor stays open; it is the caller's. When
// nothing has come for two seconds, NoAudio() says so.
class CStreamAudioSource final : public CResampledSource {
public:
    using Clock = CArrivalWatch::Clock;

    CStreamAudioSource(int fd, std::string name, RawAudioFormat format, Clock clock = std::chrono::steady_clock::now);

    int Open(int framesPerBlock) override;
    void Close() override;
    std::string Name() const override { return name_; }
    bool IsLive() const override { return true; }
    bool NoAudio() const override { return arrivals_.Silent(); }

private:
    // What the descriptor has, after a short wait when there is nothing.
    Input TakeInput() override;

    const int fd_;
    const std::string name_;
    const RawAudioFormat format_;
    std::vector<uint8_t> bytes_;
    size_t pendingBytes_ = 0; // the start of a frame the next read completes
    CArrivalWatch arrivals_;
};
