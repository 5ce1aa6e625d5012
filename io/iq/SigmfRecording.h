#pragma once

#include "IqFileInput.h"

#include <string>

// A SigMF recording: a meta file of JSON ("name.sigmf-meta") beside the samples
// ("name.sigmf-data"). Of the meta file this receiver reads the sample format, the
// sample rate, and of the first capture the radio frequency and the first sample.
struct SigmfRecording {
    std::string metaPath;
    std::string dataPath;
    IqRecordingLayout layout;
};

// Whether path names either file of a SigMF recording.
bool IsSigmfPath(const std::string& path);

// Reads the meta file of the recording that path names (either of its files): 0, or
// kIqCannotRead, kIqBadMetadata or kIqUnknownFormat with the reason.
int ReadSigmfRecording(const std::string& path, SigmfRecording* recording, std::string* reason);

// The same for the meta file's text alone.
int ParseSigmfMeta(const std::string& text, IqRecordingLayout* layout, std::string* reason);
