#include "AudioInput.h"

// Placeholder until the sound-card capture lands.
std::unique_ptr<AudioInput> CreatePortAudioInput() { return std::make_unique<AudioInput>(); }
