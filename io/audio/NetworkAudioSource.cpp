/*
 * Takes 16-bit PCM from a UDP port on a thread of its own and hands one channel of it to the
 * worker through a locked store. The receiving thread stores each datagram's frames, marks the
 * arrival and signals arrived_. The worker's TakeInput then waits at most a slice for them. mutex_
 * guards the store, stopping_ and the receive failure. Close stops and joins the thread before the
 * socket and buffers go.
 */
#include "NetworkAudioSource.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kSocketBufferBytes = 1 << 20;
// This bounds both the socket wait and TakeInput's wait, so a stop is seen within a tenth of a
// second.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

} // namespace

CNetworkAudioSource::CNetworkAudioSource(NetworkAudioSettings settings, Clock clock)
    : settings_(std::move(settings)),
      arrivals_(std::move(clock))
{
}

CNetworkAudioSource::~CNetworkAudioSource() { Close(); }

std::string NetworkAudioSettings::Name() const
{
    // A colon marks an IPv6 address, which is bracketed so that the port stays apart, as in "UDP
    // [::1]:7355".
    const bool v6 = address.find(':') != std::string::npos;
    return "UDP " + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string CNetworkAudioSource::Name() const
{
    NetworkAudioSettings bound = settings_;
    // Once bound, the actual port is shown, which matters when the settings ask for port 0.
    if (port_ != 0) bound.port = port_;
    return bound.Name();
}

int CNetworkAudioSource::Open(int framesPerBlock)
{
    Close();
    ClearFailure();
    const RawAudioFormat& format = settings_.format;
    std::string reason;
    // The format is checked before any socket is bound.
    if (const int code = CheckRawAudioFormat(format, &reason)) return Fail(code, reason);

    switch (socket_.Bind(settings_.address, settings_.port, kSocketBufferBytes)) {
    case UdpSocket::kBound:
        break;
    case UdpSocket::kBadAddress:
        return Fail(kSourceBadAddress, socket_.Reason());
    case UdpSocket::kCannotBind:
        return Fail(kSourceCannotReceive, socket_.Reason());
    }
    port_ = socket_.LocalPort();

    try {
        datagram_.assign(kMaxDatagramBytes, 0);
        // Each 16-bit sample takes two bytes, so a datagram holds at most half its size in frames.
        channel_.assign(kMaxDatagramBytes / 2, 0.0);
        std::lock_guard<std::mutex> lock(mutex_);
        store_.Allocate(static_cast<size_t>(format.sampleRate) * kStoreSeconds);
        // Clears the flags so that a reopening after a stop or a failure starts fresh.
        stopping_ = false;
        receiveFailed_ = false;
    } catch (const std::bad_alloc&) {
        Close();
        return Fail(kSourceOutOfMemory, std::string());
    }
    if (const int code = OpenBlocks(format.sampleRate, framesPerBlock)) {
        Close();
        return code;
    }
    datagrams_ = 0;
    arrivals_.Arrived(); // the silent time counts from the start
    try {
        // The thread starts last, once everything it uses exists. A thread that cannot start
        // becomes kSourceCannotReceive.
        receiver_ = std::thread([this] { Receive(); });
    } catch (const std::system_error& e) {
        Close();
        return Fail(kSourceCannotReceive, e.what());
    }
    return 0;
}

void CNetworkAudioSource::Receive()
{
    const RawAudioFormat& format = settings_.format;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The flag is rechecked after every slice, so Close's join waits at most about one
            // slice.
            if (stopping_) return;
        }
        const int bytes = socket_.ReceiveWithin(datagram_.data(), static_cast<int>(datagram_.size()), kWaitSlice);
        // A timeout only loops back to check for a stop.
        if (bytes == UdpSocket::kNothing) continue;
        if (bytes < 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            receiveFailed_ = true;
            receiveFailure_ = socket_.Reason();
            // The notify wakes a waiting TakeInput so that it reports the failure at once.
            arrived_.notify_all();
            return;
        }
        // A partial frame at the end is ignored. For example, with 4-byte frames, 1026 bytes give
        // 256 frames.
        const size_t frames = static_cast<size_t>(bytes) / static_cast<size_t>(format.FrameBytes());
        if (frames > 0) {
            TakeChannelOfPcm16(datagram_.data(), frames, format.channels, format.channel, channel_.data());
            {
                std::lock_guard<std::mutex> lock(mutex_);
                store_.Push(channel_.data(), frames);
            }
            // Only datagrams with audio count for the silence watch.
            arrivals_.Arrived();
        }
        // counted once taken in, so that a datagram counted has its audio stored
        ++datagrams_;
        if (frames > 0) arrived_.notify_all();
    }
}

// What the receiving thread has stored, after a short wait when there is nothing.
CResampledSource::Input CNetworkAudioSource::TakeInput()
{
    size_t taken;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, kWaitSlice, [this] { return store_.Size() > 0 || receiveFailed_; });
        // A failure is reported before the store is popped, so audio still stored is not taken.
        if (receiveFailed_) {
            Fail(kSourceCannotReceive, receiveFailure_);
            return Input::kFailed;
        }
        taken = store_.Pop(blocks_.InputSpace(), std::min(blocks_.InputRoom(), CReceiverBlocks::kInputChunk));
    }
    // kWaiting returns control to the worker, which can then see a stop.
    if (taken == 0) return Input::kWaiting;
    blocks_.Added(taken);
    return Input::kTaken;
}

long long CNetworkAudioSource::DroppedFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long long>(store_.Dropped());
}

long long CNetworkAudioSource::WaitingFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long long>(store_.Size());
}

void CNetworkAudioSource::Close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // stopping_ is already set, so the thread ends within a slice. The join comes before the
    // socket closes, so the thread never uses a closed socket.
    if (receiver_.joinable()) receiver_.join();
    socket_.Close();
    CloseBlocks();
    // the counts stay for the host to read; the buffers go
    std::vector<uint8_t>().swap(datagram_);
    std::vector<double>().swap(channel_);
    std::lock_guard<std::mutex> lock(mutex_);
    store_.Release();
}
