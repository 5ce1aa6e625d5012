#pragma once

#include <memory>

// The sound layer behind the sound capture: a queue of fixed-size buffers at an
// input device, one completion per filled buffer on the layer's own thread.
// (Completed by the sound-card capture work.)
class AudioInput {
public:
    virtual ~AudioInput() = default;
};

// The PortAudio implementation.
std::unique_ptr<AudioInput> CreatePortAudioInput();
