#pragma once

#include "AudioFileSource.h"
#include "AudioInput.h"
#include "BlockSource.h"
#include "CatRigProbe.h"
#include "ErrorReport.h"
#include "InputDevices.h"
#include "IqSource.h"
#include "NetworkAudioSource.h"
#include "RawAudio.h"
#include "ReceiveTiming.h"
#include "Receiver.h"
#include "Recorder.h"
#include "RigController.h"
#include "SoapyDevice.h"
#include "moravel.h"

#include <functional>
#include <memory>
#include <string>

// What an engine is made of; tests hand in their own devices, radios and clock.
struct EngineParts {
    std::function<std::unique_ptr<AudioInput>()> audioInput = CreatePortAudioInput;
    CRigController::SerialPortOpener serialPorts = OpenSerialPort;
    CatRigOpener catRigs = OpenHamlibRig;
    RigClock* rigClock = nullptr; // the steady clock; a test's must outlive the engine
    ReceiveTiming timing;
};

// The engine's one front door: the library's exports and the command-line programs
// reach the receiver, the recording, the rig, the sound devices and the error report
// through it, and it turns each kind of input into a block source for the receiver.
// Its parts are handed out for what has no wider meaning than one of them.
class CEngine {
public:
    using Parts = EngineParts;

    explicit CEngine(Parts parts = Parts());
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // Allocates what a receive needs; false when that fails.
    bool Initialize() { return receiver_.Initialize(); }

    // ---- starting a receive; each returns as CReceiver::Start
    // device -1 is the default input.
    int StartSoundCard(MvWindow* window, int device, bool record, bool afc);
    // An 8000 Hz mono wave file, checked first (as CheckWaveFile) and read by the
    // wave reader.
    int StartWaveFile(MvWindow* window, const std::string& path, int startOffsetS, bool afc);
    // A recording in any format from channel `channel` (0 = the first), paced as a
    // wave file. An 8000 Hz mono wave file the wave reader takes (and channel 0) is
    // read by the wave reader, exactly as StartWaveFile reads it.
    int StartAudioFile(MvWindow* window, const std::string& path, int channel, int startOffsetS, bool afc);
    int StartNetworkAudio(MvWindow* window, const NetworkAudioSettings& settings, bool record, bool afc);
    // Raw audio from a descriptor until its end; the descriptor stays the caller's.
    int StartStreamAudio(MvWindow* window, int fd, const std::string& name, const RawAudioFormat& format, bool record,
                         bool afc);
    // An SDR: a recording of IQ samples, an rtl_tcp server or a SoapySDR device. The
    // carrier is put on the present receive frequency.
    int StartIq(MvWindow* window, const IqSourceSettings& settings, bool record, bool afc);
    // A start refused before it began: the settings' problem becomes the detail.
    int RefuseIq(const std::string& problem);
    // Any other input.
    int StartSource(MvWindow* window, std::unique_ptr<CBlockSource> source, bool record, bool afc);
    bool Stop() { return receiver_.Stop(); }

    // ---- probes: they answer through their result and the error report alone, never
    // with a notification, so a receive that runs meanwhile is not disturbed
    // An 8000 Hz mono wave file's length in frames, or a code.
    int CheckWaveFile(const std::string& path, int* frames);
    // A recording in any format: its figures at its own rate, or a code.
    int ProbeAudioFile(const std::string& path, AudioFileInfo* info);

    // The last network receive's figures; known is false when there has been none.
    struct NetworkAudioStatus {
        bool known = false;
        int port = 0;
        long long datagrams = 0;
        long long droppedFrames = 0;
        long long waitingFrames = 0;
    };
    NetworkAudioStatus NetworkStatus() const;

    // ---- the SDR of the running or the last receive
    struct IqStatus {
        bool known = false; // false when the last receive was no SDR's
        CIqBlockSource::Status source;
        int correctionRateHzPerS = 0; // of the tone, while the correction turns the SDR's tuning
    };
    IqStatus SdrStatus() const;
    // See CIqBlockSource::TakeWideSpectrum; false without an SDR.
    bool TakeWideSpectrum(int* values, int count, double* firstHz, double* lastHz);
    // Click-to-tune: see CIqBlockSource::TuneTo; false without a running SDR receive.
    bool TuneSdr(double radioHz);
    // SoapySDR's devices, found afresh; the list stays for SdrDevice.
    int RefreshSdrDevices();
    const std::vector<SdrDeviceEntry>& SdrDevices() const { return sdrDevices_; }

    CReceiver& Receiver() { return receiver_; }
    const CReceiver& Receiver() const { return receiver_; }
    // The host's prediction of the carrier's Doppler shift now (Hz), told about once
    // a second; the receive follows its changes until told not to.
    void TellDopplerShift(double shiftHz, bool follow)
    {
        toldShift_->Tell(shiftHz, follow);
        if (follow) receiver_.SetFrequencyPlan(toldShift_);
    }
    CRecorder& Recording() { return recorder_; }
    CRigController& Rig() { return rig_; }
    const CRigController& Rig() const { return rig_; }
    CCatRigProbe& RigTest() { return rigTest_; }
    CInputDevices& Devices() { return devices_; }
    const CErrorReport& Errors() const { return errors_; }

private:
    std::shared_ptr<CToldShiftPlan> toldShift_ = std::make_shared<CToldShiftPlan>();
    Parts parts_;
    CErrorReport errors_;
    CInputDevices devices_;
    CRecorder recorder_;
    CCatRigProbe rigTest_;
    std::vector<SdrDeviceEntry> sdrDevices_;
    // Declared before the receiver, which stops its thread through it.
    CRigController rig_;
    // Last: destroyed first, so that no worker outlives what it uses.
    CReceiver receiver_;
};
