// UDP datagrams of any content to the network audio source. Input: one byte for the
// layout (bits 0-1: the sample rate, 8000, 11025, 48000 or 192000; bit 2: stereo;
// bit 3: the second channel), then datagrams, each a big-endian 16-bit length and that
// many bytes. Every datagram is counted; the whole frames each holds go into the store,
// where they wait or give way to newer ones, and nothing else does; and the blocks taken
// from them are on the 16-bit scale.
//
// A source per layout stays open from run to run: closing one waits for its thread's
// tenth of a second. What a run leaves in the store starts the next one's blocks.
#include "FuzzSupport.h"
#include "NetworkAudioSource.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxInputBytes = 16384;
constexpr int kFramesPerBlock = 2048;
const int kRates[4] = {8000, 11025, 48000, 192000};
constexpr int kLayouts = 16;
// Full scale, with room for the resampler's ringing on a full-scale signal.
constexpr double kMaxSample = 2 * 32768.0;
// Only ends a run that would otherwise hang; far beyond what a busy machine needs.
constexpr auto kHangTime = std::chrono::seconds(60);

RawAudioFormat LayoutOf(int layout)
{
    RawAudioFormat format;
    format.sampleRate = kRates[layout & 3];
    format.channels = (layout & 4) ? 2 : 1;
    format.channel = (layout & 8) ? format.channels - 1 : 0;
    return format;
}

CNetworkAudioSource& SourceFor(int layout)
{
    static std::unique_ptr<CNetworkAudioSource> sources[kLayouts];
    std::unique_ptr<CNetworkAudioSource>& source = sources[layout];
    if (!source) {
        NetworkAudioSettings settings;
        settings.port = 0; // a free one
        settings.format = LayoutOf(layout);
        source = std::make_unique<CNetworkAudioSource>(settings);
        FUZZ_CHECK(source->Open(kFramesPerBlock) == 0, "cannot receive: %s", source->Reason().c_str());
    }
    return *source;
}

int Sender()
{
    static const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0, "no socket: %d", errno);
    return fd;
}

void Send(int port, const uint8_t* bytes, size_t size)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = ::sendto(Sender(), bytes, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    FUZZ_CHECK(sent == static_cast<ssize_t>(size), "sent %zd of %zu bytes: %d", sent, size, errno);
}

// Takes blocks while the store holds enough for one and the resampler's delay, so
// that a read seldom waits for audio; one that finds too little has taken it all.
void TakeBlocks(CNetworkAudioSource& source, const RawAudioFormat& format)
{
    const long long enough = static_cast<long long>(kFramesPerBlock) * format.sampleRate / 8000 +
                             format.sampleRate / 8 + CReceiverBlocks::kInputChunk;
    std::vector<double> block(kFramesPerBlock);
    while (source.WaitingFrames() >= enough) {
        const int n = source.ReadBlock(block.data());
        if (n == CBlockSource::kWaiting) {
            FUZZ_CHECK(source.WaitingFrames() == 0, "waiting with %lld frames stored", source.WaitingFrames());
            return;
        }
        FUZZ_CHECK(n == kFramesPerBlock, "ReadBlock gave %d (%s)", n, source.Reason().c_str());
        for (const double v : block) FUZZ_CHECK(std::isfinite(v) && std::abs(v) <= kMaxSample, "sample %g", v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInputBytes) return 0;
    const int layout = data[0] & (kLayouts - 1);
    const RawAudioFormat format = LayoutOf(layout);
    CNetworkAudioSource& source = SourceFor(layout);

    const long long datagramsBefore = source.Datagrams();
    const long long framesBefore = source.WaitingFrames() + source.DroppedFrames();
    long long datagrams = 0;
    long long frames = 0;
    for (size_t at = 1; at + 2 <= size;) {
        const size_t length = std::min<size_t>((data[at] << 8) | data[at + 1], size - at - 2);
        Send(source.Port(), data + at + 2, length);
        ++datagrams;
        frames += static_cast<long long>(length) / format.FrameBytes();
        at += 2 + length;
    }

    // The receiving thread counts a datagram before it stores its frames.
    auto stored = [&] { return source.WaitingFrames() + source.DroppedFrames() - framesBefore; };
    const auto deadline = std::chrono::steady_clock::now() + kHangTime;
    while (source.Datagrams() < datagramsBefore + datagrams || stored() < frames) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    FUZZ_CHECK(source.Datagrams() == datagramsBefore + datagrams, "%lld datagrams counted, %lld sent",
               source.Datagrams() - datagramsBefore, datagrams);
    FUZZ_CHECK(stored() == frames, "%lld frames stored of %lld whole frames sent", stored(), frames);
    TakeBlocks(source, format);
    return 0;
}
