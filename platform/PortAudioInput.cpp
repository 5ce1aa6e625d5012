#include "AudioInput.h"
#include "PortAudioErrors.h"

#include <portaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {

// PortAudio's set-up calls (initialise, terminate, device list, open, close) are
// not safe from two threads at once; the worker and the host's dialog may meet.
std::mutex g_portAudioMutex;

// ALSA and JACK report every device they probe on stderr, which would bury the
// program's own messages. Both have their own hook for those reports; they are
// found in the libraries PortAudio already loaded (when it was built with them), so
// nothing else of the process's stderr is touched.
void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackReport(const char*) {}

template <typename Function>
Function FindLoaded(const char* library, const char* symbol)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    auto* found = reinterpret_cast<Function>(dlsym(handle, symbol));
    dlclose(handle); // the library stays loaded: PortAudio holds it
    return found;
}

void SilenceAudioBackends()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using JackHandler = void (*)(const char*);
        if (auto set = FindLoaded<int (*)(AlsaHandler)>("libasound.so.2", "snd_lib_error_set_handler")) {
            set(&IgnoreAlsaReport);
        }
        for (const char* setter : {"jack_set_error_function", "jack_set_info_function"}) {
            if (auto set = FindLoaded<void (*)(JackHandler)>("libjack.so.0", setter)) set(&IgnoreJackReport);
        }
    });
}

// Both with g_portAudioMutex held. PortAudio counts its initialisations, so every
// user holds one for as long as it needs the device list to stay put.
PaError StartPortAudio()
{
    SilenceAudioBackends();
    return Pa_Initialize();
}

void StopPortAudio() { Pa_Terminate(); }

bool IsInputDevice(PaDeviceIndex index)
{
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    return info && info->maxInputChannels > 0;
}

// Device -1 is PortAudio's default input, n the n-th input-capable device.
PaDeviceIndex FindInputDevice(int device)
{
    if (device == -1) return Pa_GetDefaultInputDevice();
    if (device < 0) return paNoDevice;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    int inputs = 0;
    for (PaDeviceIndex i = 0; i < count; ++i) {
        if (!IsInputDevice(i)) continue;
        if (inputs == device) return i;
        ++inputs;
    }
    return paNoDevice;
}

// A callback stream whose audio is copied into the queued buffers in order; a
// buffer is completed when it is full. Audio that finds no buffer queued is lost,
// as at any device the reader has fallen behind.
class PortAudioInput final : public AudioInput {
public:
    PortAudioInput() = default;
    ~PortAudioInput() override { Close(); }
    PortAudioInput(const PortAudioInput&) = delete;
    PortAudioInput& operator=(const PortAudioInput&) = delete;

    int Open(int device, const WaveFormat& format, Completion onBufferFilled) override;
    int Queue(AudioBuffer* buffer) override;
    int Start() override;
    void Reset() override;
    void Close() override;
    int DefaultFormat(int device, WaveFormat* format) override;

private:
    static int StreamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags, void* self);
    void TakeInput(const uint8_t* bytes, size_t count);

    static constexpr int kMaxQueued = 8;

    PaStream* stream_ = nullptr;
    size_t frameBytes_ = 0;
    Completion onBufferFilled_;

    std::mutex queueMutex_;
    AudioBuffer* queue_[kMaxQueued] = {};
    int queueHead_ = 0;  // under queueMutex_
    int queueCount_ = 0; // under queueMutex_
    // Bytes already in the buffer at the head: the callback's alone while the
    // stream runs, Reset's once it has stopped.
    int headFilledBytes_ = 0;
};

int PortAudioInput::Open(int device, const WaveFormat& format, Completion onBufferFilled)
{
    Close();
    if (!format.IsPcm8Or16() || format.channels == 0 || format.samplesPerSecond == 0) return kAudioBadFormat;

    std::lock_guard<std::mutex> lock(g_portAudioMutex);
    PaError error = StartPortAudio();
    if (error != paNoError) return PlatformCodeForPortAudioStartFailure(error);

    const PaDeviceIndex index = FindInputDevice(device);
    if (index == paNoDevice || !IsInputDevice(index)) {
        StopPortAudio();
        return kAudioBadDevice;
    }
    PaStreamParameters parameters{};
    parameters.device = index;
    parameters.channelCount = format.channels;
    parameters.sampleFormat = format.bitsPerSample == 8 ? paUInt8 : paInt16;
    // The reader takes whole buffers of a quarter second; a generous latency costs
    // nothing and spares the host glitches.
    parameters.suggestedLatency = Pa_GetDeviceInfo(index)->defaultHighInputLatency;

    frameBytes_ = static_cast<size_t>(format.FrameBytes());
    onBufferFilled_ = std::move(onBufferFilled);
    {
        std::lock_guard<std::mutex> queueLock(queueMutex_);
        queueHead_ = 0;
        queueCount_ = 0;
    }
    headFilledBytes_ = 0;
    error = Pa_OpenStream(&stream_, &parameters, nullptr, format.samplesPerSecond, paFramesPerBufferUnspecified,
                          paNoFlag, &PortAudioInput::StreamCallback, this);
    if (error != paNoError) {
        stream_ = nullptr;
        StopPortAudio();
        return PlatformCodeForPortAudioError(error);
    }
    return 0;
}

int PortAudioInput::Queue(AudioBuffer* buffer)
{
    if (!stream_) return kAudioInvalidHandle;
    if (!buffer || !buffer->data || buffer->lengthBytes <= 0) return kAudioInvalidParameter;
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (queueCount_ == kMaxQueued) return kAudioHandleBusy;
    queue_[(queueHead_ + queueCount_) % kMaxQueued] = buffer;
    ++queueCount_;
    return 0;
}

int PortAudioInput::Start()
{
    if (!stream_) return kAudioInvalidHandle;
    return PlatformCodeForPortAudioError(Pa_StartStream(stream_));
}

void PortAudioInput::Reset()
{
    // Once abort returns the callback has run for the last time.
    if (stream_ && Pa_IsStreamStopped(stream_) == 0) Pa_AbortStream(stream_);
    std::lock_guard<std::mutex> lock(queueMutex_);
    queueHead_ = 0;
    queueCount_ = 0;
    headFilledBytes_ = 0;
}

void PortAudioInput::Close()
{
    if (!stream_) return;
    Reset();
    std::lock_guard<std::mutex> lock(g_portAudioMutex);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
    StopPortAudio();
}

int PortAudioInput::DefaultFormat(int device, WaveFormat* format)
{
    std::lock_guard<std::mutex> lock(g_portAudioMutex);
    const PaError error = StartPortAudio();
    if (error != paNoError) return PlatformCodeForPortAudioStartFailure(error);
    const PaDeviceIndex index = FindInputDevice(device);
    int code = kAudioBadDevice;
    if (index != paNoDevice && IsInputDevice(index)) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        *format = WaveFormat::Pcm16(static_cast<uint32_t>(info->defaultSampleRate + 0.5),
                                    static_cast<uint16_t>(info->maxInputChannels));
        code = 0;
    }
    StopPortAudio();
    return code;
}

int PortAudioInput::StreamCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                   PaStreamCallbackFlags, void* self)
{
    auto* me = static_cast<PortAudioInput*>(self);
    if (input) me->TakeInput(static_cast<const uint8_t*>(input), frames * me->frameBytes_);
    return paContinue;
}

void PortAudioInput::TakeInput(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        AudioBuffer* head = nullptr;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (queueCount_ > 0) head = queue_[queueHead_];
        }
        if (!head) return;

        const size_t room = static_cast<size_t>(head->lengthBytes - headFilledBytes_);
        const size_t take = std::min(count, room);
        std::memcpy(head->data + headFilledBytes_, bytes, take);
        headFilledBytes_ += static_cast<int>(take);
        bytes += take;
        count -= take;
        if (headFilledBytes_ < head->lengthBytes) return;

        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            queueHead_ = (queueHead_ + 1) % kMaxQueued;
            --queueCount_;
        }
        headFilledBytes_ = 0;
        onBufferFilled_();
    }
}

} // namespace

std::unique_ptr<AudioInput> CreatePortAudioInput() { return std::make_unique<PortAudioInput>(); }

std::vector<std::string> AudioInputDeviceNames()
{
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(g_portAudioMutex);
    if (StartPortAudio() != paNoError) return names;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        if (IsInputDevice(i)) names.emplace_back(Pa_GetDeviceInfo(i)->name);
    }
    StopPortAudio();
    return names;
}
