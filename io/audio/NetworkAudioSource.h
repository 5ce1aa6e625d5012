#pragma once

#include "ArrivalWatch.h"
#include "RawAudio.h"
#include "ResampledSource.h"
#include "SampleRing.h"
#include "UdpSocket.h"
#include "moravel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where UDP audio is received and how it is laid out.
struct NetworkAudioSettings {
    static constexpr int kDefaultPort = MV_UDP_DEFAULT_PORT;

    std::string address = "127.0.0.1";
    int port = kDefaultPort; // 0: the system chooses
    RawAudioFormat format;

    // "UDP 127.0.0.1:7355", "UDP [::1]:7355"
    std::string Name() const;
};

// Audio that an SDR program streams as UDP datagrams of raw 16-bit samples. A thread
// of its own receives the datagrams into a store of a few seconds, so bursts wait
// there; when datagrams come faster than the receiver takes them, the oldest audio
// gives way and is counted. A datagram's bytes past its last whole frame are left
// out. When nothing has come for two seconds, NoAudio() says so; the blocks go on
// when the datagrams do.
class CNetworkAudioSource final : public CResampledSource {
public:
    using Clock = CArrivalWatch::Clock;
    static constexpr int kStoreSeconds = 8;
    static constexpr int kMaxDatagramBytes = 65536;

    explicit CNetworkAudioSource(NetworkAudioSettings settings, Clock clock = std::chrono::steady_clock::now);
    ~CNetworkAudioSource() override;

    int Open(int framesPerBlock) override;
    void Close() override;
    std::string Name() const override;
    bool IsLive() const override { return true; }
    bool NoAudio() const override { return arrivals_.Silent(); }
    void SetNoAudioAfter(std::chrono::milliseconds time) { arrivals_.SetSilentAfter(time); }

    // For any thread, while open and after: the port listened on, the datagrams
    // received, the frames that gave way to newer ones and those waiting.
    int Port() const { return port_; }
    long long Datagrams() const { return datagrams_; }
    long long DroppedFrames() const;
    long long WaitingFrames() const;

private:
    void Receive();
    Input TakeInput() override;

    const NetworkAudioSettings settings_;
    CArrivalWatch arrivals_;
    UdpSocket socket_;
    std::thread receiver_;
    std::vector<uint8_t> datagram_; // the receiving thread's
    std::vector<double> channel_;   // the receiving thread's

    std::atomic<int> port_{0};
    std::atomic<long long> datagrams_{0};

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    CSampleRing store_;          // under mutex_
    bool stopping_ = false;      // under mutex_
    bool receiveFailed_ = false; // under mutex_
    std::string receiveFailure_; // under mutex_
};
