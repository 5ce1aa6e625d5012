#pragma once

#include "WaveFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One capture buffer. The reader owns the memory; while the buffer is queued the
// layer may write into it and the reader must not touch it.
struct AudioBuffer {
    uint8_t* data = nullptr;
    int lengthBytes = 0;
};

// The sound layer behind the sound capture: fixed-size buffers queued at an input
// device and filled in queue order, one completion per filled buffer delivered on
// the layer's own thread. The reader hands a buffer back with Queue once it has
// read it. Results are 0 or one of the audio layer's codes of the library's error
// table (2 bad device, 4 busy, 6 no driver, 11 invalid parameter, 32 format ...).
class AudioInput {
public:
    using Completion = std::function<void()>;

    virtual ~AudioInput() = default;

    // device -1 is the default input; device n is entry n of AudioInputDeviceNames().
    // onBufferFilled runs on the layer's thread and must not call back into the layer.
    virtual int Open(int device, const WaveFormat& format, Completion onBufferFilled) = 0;
    virtual int Queue(AudioBuffer* buffer) = 0;
    virtual int Start() = 0;
    // Stops capturing and gives up every queued buffer, filled or not, without a
    // completion. Once it returns the layer neither writes a buffer nor calls back.
    virtual void Reset() = 0;
    // Reset, then release the device; harmless when not open.
    virtual void Close() = 0;
    // The device's own rate and channel count as 16-bit PCM, for a device that refuses
    // the receiver's format. 0, or the code Open would give for the device.
    virtual int DefaultFormat(int device, WaveFormat* format) = 0;
};

// The sound layer of this machine (PortAudio). Nothing is initialised before the
// first Open.
std::unique_ptr<AudioInput> CreatePortAudioInput();

// The names of the input-capable devices in the order Open numbers them (0, 1, ...);
// empty when there are none or the sound layer cannot start.
std::vector<std::string> AudioInputDeviceNames();
