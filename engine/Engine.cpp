/*
 * Turns each kind of input (sound card, wave file, recording in any format, network audio, a
 * descriptor's raw audio) into a block source and hands it to the receiver through StartSource.
 * Inputs that are files are probed first, so that a refused file is written to the error report
 * and its code returned before any receive starts. The probes write a refusal to the error report
 * and, on success, clear only the detail. The constructor gives the rig controller and the rig
 * test their openers and clock from the parts, and the destructor stops the receive.
 */
#include "Engine.h"

#include "SoundCardSource.h"
#include "StreamAudioSource.h"
#include "WaveFileSource.h"

namespace {

// An 8000 Hz mono file of 8 or 16 bits, which the wave reader reads; its length.
bool IsReceiverWaveFile(const std::string& path, int* frames)
{
    CWaveFile probe;
    WaveFormat format = WaveFormat::Receiver();
    return probe.OpenForRead(path.c_str(), &format, 0, frames, 0) == 0 && format.IsReceiverRate() && *frames > 0;
}

} // namespace

// The receiver takes parts_.timing and not parts, because the argument has already been moved
// from; parts_, errors_, recorder_ and rig_ are all declared before receiver_, so they are built
// before it.
CEngine::CEngine(Parts parts) : parts_(std::move(parts)), receiver_(parts_.timing, errors_, recorder_, rig_)
{
    rig_.SetSerialPortOpener(parts_.serialPorts);
    rig_.SetCatRigOpener(parts_.catRigs);
    rig_.SetClock(parts_.rigClock);
    rigTest_.SetOpener(parts_.catRigs);
}

// Stops any running receive while every other member still exists.
CEngine::~CEngine() { receiver_.Stop(); }

int CEngine::StartSoundCard(MvWindow* window, int device, bool record, bool afc)
{
    return StartSource(window,
                       std::make_unique<CSoundCardSource>(parts_.audioInput(), device, parts_.timing.captureTimeout),
                       record, afc);
}

int CEngine::StartWaveFile(MvWindow* window, const std::string& path, int startOffsetS, bool afc)
{
    int frames = 0;
    const int check = CheckWaveFile(path, &frames);
    if (check != 0) return check;
    return StartSource(window, std::make_unique<CWaveFileSource>(path, startOffsetS), false, afc);
}

int CEngine::StartAudioFile(MvWindow* window, const std::string& path, int channel, int startOffsetS, bool afc)
{
    // A negative offset becomes 0 before either reader sees it.
    startOffsetS = std::max(startOffsetS, 0);
    int frames = 0;
    // Channel 0 of a file that the wave reader takes at the receiver's rate goes through
    // StartWaveFile, which probes it a second time with CheckWaveFile. Any other channel or file
    // goes to the general reader.
    if (channel == 0 && IsReceiverWaveFile(path, &frames)) return StartWaveFile(window, path, startOffsetS, afc);
    AudioFileInfo info;
    std::string reason;
    // The :: prefix is needed because the member ProbeAudioFile would otherwise hide the free
    // function of the same name.
    const int code = ::ProbeAudioFile(path, channel, &info, &reason);
    if (code != 0) {
        errors_.ReportRefusal(code, DescribeInputFailure(code, path, reason));
        return code;
    }
    return StartSource(window, std::make_unique<CAudioFileSource>(path, channel, startOffsetS), false, afc);
}

int CEngine::StartNetworkAudio(MvWindow* window, const NetworkAudioSettings& settings, bool record, bool afc)
{
    auto source = std::make_unique<CNetworkAudioSource>(settings);
    source->SetNoAudioAfter(parts_.timing.noAudio);
    return StartSource(window, std::move(source), record, afc);
}

int CEngine::StartStreamAudio(MvWindow* window, int fd, const std::string& name, const RawAudioFormat& format,
                              bool record, bool afc)
{
    return StartSource(window, std::make_unique<CStreamAudioSource>(fd, name, format), record, afc);
}

int CEngine::StartSource(MvWindow* window, std::unique_ptr<CBlockSource> source, bool record, bool afc)
{
    return receiver_.Start(window, std::move(source), record, afc);
}

int CEngine::CheckWaveFile(const std::string& path, int* frames)
{
    // The probe has its own reader, so a receive that is playing a file meanwhile
    // keeps its reading half and its length.
    CWaveFile probe;
    WaveFormat format = WaveFormat::Receiver();
    int length = 0;
    int result = probe.OpenForRead(path.c_str(), &format, 0, &length, 0);
    // A file that opens but has another rate or no frames becomes MV_ERROR_WAVE_FORMAT;
    // DescribeInputFailure then puts the path before that code's table text.
    if (result == 0 && (!format.IsReceiverRate() || length <= 0)) result = MV_ERROR_WAVE_FORMAT;
    if (result != 0) {
        errors_.ReportRefusal(result, DescribeInputFailure(result, path, probe.LastSystemReason()));
        return result;
    }
    errors_.ClearDetail();
    // frames may be null, and it is written only on success.
    if (frames) *frames = length;
    return 0;
}

int CEngine::ProbeAudioFile(const std::string& path, AudioFileInfo* info)
{
    int frames = 0;
    // A wave file at the receiver's rate is reported as MV_SAMPLE_RATE and one channel without the
    // general probe.
    if (IsReceiverWaveFile(path, &frames)) {
        *info = AudioFileInfo{frames, MV_SAMPLE_RATE, 1};
    } else {
        std::string reason;
        const int code = ::ProbeAudioFile(path, 0, info, &reason);
        if (code != 0) {
            errors_.ReportRefusal(code, DescribeInputFailure(code, path, reason));
            return code;
        }
    }
    errors_.ClearDetail();
    return 0;
}

CEngine::NetworkAudioStatus CEngine::NetworkStatus() const
{
    NetworkAudioStatus status;
    // This gives null both for other kinds of source and when there is no source, so status stays
    // known = false.
    const auto* network = dynamic_cast<const CNetworkAudioSource*>(receiver_.Source());
    if (!network) return status;
    status.known = true;
    status.port = network->Port();
    status.datagrams = network->Datagrams();
    status.droppedFrames = network->DroppedFrames();
    status.waitingFrames = network->WaitingFrames();
    return status;
}
