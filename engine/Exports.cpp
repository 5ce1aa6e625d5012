// The library's export table: thin C entry points over the engine. Each export first
// looks at the engine; without one it does nothing and returns 0 (a text export
// copies an empty text).
#include "moravel.h"

#include "Engine.h"
#include "ExportArguments.h"
#include "InputLevelMeter.h"
#include "LibraryInstance.h"

#include "DiskSpace.h"
#include "SerialPort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The value fnGetSyncData puts in each of its ten entries, and also the value it returns.
constexpr int kSyncDataValue = 500;

// Copies as much of text as fits with its terminating zero; returns text's full length.
int CopyText(const std::string& text, char* buffer, int size)
{
    // A null buffer or a size of 0 or less copies nothing, yet the length still comes back, so a
    // caller can ask with size 0 first. The copy keeps size-1 characters for the terminator:
    // "COM12" into a size of 4 gives "COM" and returns 5, so a return of size or more means the
    // text was cut.
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

// Maps a null pointer to an empty string, because building a std::string from null is undefined.
std::string Text(const char* text) { return text ? text : ""; }

// The exports hand these enums out as plain ints (portKind in fnGetRigModel, and the states from
// fnGetRigStatus and fnGetRigTestResult), so a renumbering on either side stops the build instead
// of changing what the host reads.
static_assert(MV_RIG_PORT_SERIAL == static_cast<int>(CatPortKind::Serial) &&
                  MV_RIG_PORT_NETWORK == static_cast<int>(CatPortKind::Network) &&
                  MV_RIG_PORT_OTHER == static_cast<int>(CatPortKind::Other),
              "the header's port kinds are the platform's");
static_assert(MV_RIG_OFF == int(CCatRigLink::kOff) && MV_RIG_CONNECTING == int(CCatRigLink::kConnecting) &&
                  MV_RIG_CONNECTED == int(CCatRigLink::kConnected) && MV_RIG_RETRYING == int(CCatRigLink::kRetrying),
              "the header's rig states are the link's");
static_assert(MV_RIG_TEST_NONE == int(CCatRigProbe::kNone) && MV_RIG_TEST_RUNNING == int(CCatRigProbe::kRunning) &&
                  MV_RIG_TEST_PASSED == int(CCatRigProbe::kPassed) && MV_RIG_TEST_FAILED == int(CCatRigProbe::kFailed),
              "the header's test outcomes are the probe's");

} // namespace

extern "C" {

int fnStartSoundReceive(MvWindow* window, int device, int record, int afc)
{
    CEngine* e = TheEngine();
    // Any nonzero record or afc counts as on, and the engine's answer is passed straight through.
    return e ? e->StartSoundCard(window, device, record != 0, afc != 0) : 0;
}

int fnStartWaveReceive(MvWindow* window, const char* path, int afc, int startOffset)
{
    CEngine* e = TheEngine();
    return e ? e->StartWaveFile(window, Text(path), startOffset, afc != 0) : 0;
}

void fnStopReceive(void)
{
    if (CEngine* e = TheEngine()) e->Stop();
}

void fnSetRxMode(int afc)
{
    if (CEngine* e = TheEngine()) e->Receiver().SetAfc(afc != 0);
}

int fnCheckWavePath(const char* path, int* frames)
{
    CEngine* e = TheEngine();
    return e ? e->CheckWaveFile(Text(path), frames) : 0;
}

int fnSetOutWavePath(const char* path, int append)
{
    CEngine* e = TheEngine();
    return e ? e->Recording().SetPath(Text(path), append != 0) : 0;
}

int fnSetRigCtrlOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings, int stepHz)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    CRigController& rig = e->Rig();
    // Port 0 turns rig control off; any other port starts control of a serial radio with the given
    // rate settings.
    if (port == 0) {
        rig.StopControl();
    } else {
        // The current serial settings are passed as the fallback, so an out-of-range choice packed
        // into serialSettings keeps what was set before.
        rig.ControlSerialRig(ReadSerialRig(port, serialSettings, rig.SerialRig()),
                             ReadRateSettings(mode, centreHz, upperSideband, stepHz));
    }
    // Answers 0 whatever happened, with or without an engine.
    return 0;
}

int fnCheckComPort(int port)
{
    CEngine* e = TheEngine();
    return e ? e->Rig().CheckPort(port) : 0;
}

int fnSetManualRate(int rate)
{
    CEngine* e = TheEngine();
    return e ? e->Rig().ApplyManualRate(rate) : 0;
}

void fnSetRXFrequency(int hz)
{
    if (CEngine* e = TheEngine()) e->Receiver().Tune(hz);
}

void fnGetRXFrequency(int* hz, double* drift)
{
    CEngine* e = TheEngine();
    // Without an engine both outputs keep what the caller put in them; a null pointer skips just
    // that one value.
    if (!e) return;
    if (hz) *hz = e->Receiver().ReceiveFrequency();
    if (drift) *drift = e->Receiver().DriftRate();
}

void fnSetFFTParams(int averages, double fullScale, int referenceDb)
{
    if (CEngine* e = TheEngine()) e->Receiver().SetSpectrumParams(averages, fullScale, referenceDb);
}

int fnGetFFTData(int* values, int firstBin, int lastBin, double* error)
{
    // Bins are clamped before the engine check, firstBin to 0..1022 and lastBin to 1..1023, so -5
    // and 2000 become 0 and 1023.
    firstBin = std::clamp(firstBin, 0, 1022);
    lastBin = std::clamp(lastBin, 1, 1023);
    CEngine* e = TheEngine();
    if (!e) return 0;
    // The return is the overload figure from the receiver's copy; the frequency error is written
    // only when there is an engine.
    const int overload = e->Receiver().CopyDisplaySpectrum(values, firstBin, lastBin);
    if (error) *error = e->Receiver().FrequencyError();
    return overload;
}

int fnGetDataBlock(unsigned char* block)
{
    CEngine* e = TheEngine();
    return e ? e->Receiver().CopyBlock(block) : 0;
}

void fnGetErrorString(char* text)
{
    if (!text) return;
    CEngine* e = TheEngine();
    // Without an engine the host still gets an empty string rather than whatever the buffer held.
    if (!e) {
        text[0] = '\0';
        return;
    }
    e->Errors().CopyText(text);
}

int fnGetDebugData(double* a, double* b)
{
    // Writes zeros and returns 0 in every case, with or without an engine.
    if (a) *a = 0.0;
    if (b) *b = 0.0;
    return 0;
}

// Returns 0 without an engine, so a host can tell an inert library from a working one.
int fnGetDLLVersion(void) { return TheEngine() ? MORAVEL_VERSION : 0; }

int fnGetSyncData(int* values)
{
    if (!TheEngine()) return 0;
    // Fills exactly ten entries, so the caller's array must hold at least ten ints.
    for (int i = 0; i < 10; ++i) values[i] = kSyncDataValue;
    return kSyncDataValue;
}

void fnGetVectorData(int* values)
{
    if (CEngine* e = TheEngine()) e->Receiver().CopyVectorData(values);
}

int fnGetDopCorrectionRate(void)
{
    CEngine* e = TheEngine();
    return e ? e->Rig().Rates().CorrectionRateAsSet() : 0;
}

void fnPauseOutWave(int pause)
{
    if (CEngine* e = TheEngine()) e->Recording().SetPaused(pause != 0);
}

int fnSetCmdStrings(const char* up, const char* down)
{
    if (CEngine* e = TheEngine()) e->Rig().SetCommandStrings(up, down);
    return 0;
}

// ------------------------------------------------- added after the 22 exports

int fnGetInputDeviceCount(void)
{
    CEngine* e = TheEngine();
    // Each call asks the sound layer again, and the names that fnGetInputDeviceName hands out are
    // those from the latest call.
    return e ? e->Devices().Refresh() : 0;
}

int fnGetInputDeviceName(int index, char* name, int size)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    // Returns -1 for an index outside the last refreshed list, which keeps it apart from 0 for no
    // engine; otherwise it returns the name's full length as CopyText counts it.
    if (index < 0 || index >= e->Devices().Count()) return -1;
    return CopyText(e->Devices().Name(index), name, size);
}

int fnGetErrorDetail(char* text, int size)
{
    CEngine* e = TheEngine();
    // Without an engine an empty text is copied and 0 is returned.
    return CopyText(e ? e->Errors().Detail() : std::string(), text, size);
}

int fnGetSerialPortPath(int port, char* path, int size)
{
    if (!TheEngine()) return 0;
    const std::string device = SerialPortPath(port);
    // Returns -1 when the port has no device path.
    if (device.empty()) return -1;
    return CopyText(device, path, size);
}

// A null path or a missing engine gives 0 bytes.
long long fnGetFreeDiskBytes(const char* path) { return TheEngine() && path ? FreeDiskBytes(path) : 0; }

int fnSetDetector(int detector)
{
    CEngine* e = TheEngine();
    return e ? e->Receiver().SelectDetector(detector) : 0;
}

// ------------------------------------------------- rig control through Hamlib

int fnGetRigModelCount(void) { return TheEngine() ? static_cast<int>(HamlibRigModels().size()) : 0; }

int fnGetRigModel(int index, int* model, int* portKind, char* maker, int makerSize, char* name, int nameSize)
{
    if (!TheEngine()) return 0;
    const std::vector<CatRigModel>& models = HamlibRigModels();
    // Returns -1 for an index outside the model list. Null model or portKind pointers are skipped,
    // and maker and name are cut to fit their buffers.
    if (index < 0 || index >= static_cast<int>(models.size())) return -1;
    const CatRigModel& m = models[static_cast<size_t>(index)];
    if (model) *model = m.model;
    if (portKind) *portKind = static_cast<int>(m.port);
    CopyText(m.maker, maker, makerSize);
    CopyText(m.name, name, nameSize);
    return 0;
}

int fnSetHamlibRig(int model, const char* port, int serialSpeed, int mode, int centreHz, int upperSideband, int stepHz)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    CatRigSettings rig;
    // Returns -1 when the radio's arguments are unusable or the step is below 1 Hz, and nothing on
    // the engine is changed then.
    if (!ReadCatRig(model, port, serialSpeed, &rig) || stepHz < 1) return -1;
    e->Rig().ControlCatRig(rig, ReadRateSettings(mode, centreHz, upperSideband, stepHz));
    return 0;
}

int fnGetRigStatus(long long* radioHz, long long* movedHz, char* text, int size)
{
    CEngine* e = TheEngine();
    // Without an engine a default-built Status is reported, so the outputs take that type's own
    // defaults.
    const CCatRigLink::Status status = e ? e->Rig().CatStatus() : CCatRigLink::Status();
    if (radioHz) *radioHz = status.radioHz;
    if (movedHz) *movedHz = status.movedHz;
    CopyText(status.text, text, size);
    // The state's number is the link's own, kept equal to the MV_RIG_ values by the assert above.
    return status.state;
}

int fnStartRigTest(int model, const char* port, int serialSpeed)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    CatRigSettings rig;
    // Returns -1 for unusable arguments, 1 when the probe does not start, and 0 once it has
    // started.
    if (!ReadCatRig(model, port, serialSpeed, &rig)) return -1;
    return e->RigTest().Start(rig) ? 0 : 1;
}

int fnGetRigTestResult(long long* hz, char* text, int size)
{
    CEngine* e = TheEngine();
    int64_t readHz = 0;
    std::string said;
    // Without an engine the answer is kNone, with 0 Hz and an empty text.
    const int state = e ? e->RigTest().Result(&readHz, &said) : CCatRigProbe::kNone;
    if (hz) *hz = readHz;
    CopyText(said, text, size);
    return state;
}

// ------------------------------------------ recordings in any format and UDP audio

int fnProbeAudioFile(const char* path, long long* frames, int* sampleRate, int* channels)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    AudioFileInfo info;
    const int code = e->ProbeAudioFile(Text(path), &info);
    // A failure's code goes back as it is and the outputs are left untouched; they are written
    // only on success.
    if (code != 0) return code;
    if (frames) *frames = info.frames;
    if (sampleRate) *sampleRate = info.sampleRate;
    if (channels) *channels = info.channels;
    return 0;
}

int fnStartFileReceive(MvWindow* window, const char* path, int channel, int afc, int startOffset)
{
    CEngine* e = TheEngine();
    return e ? e->StartAudioFile(window, Text(path), channel, startOffset, afc != 0) : 0;
}

int fnStartNetworkReceive(MvWindow* window, const char* address, int port, int sampleRate, int channels, int record,
                          int afc)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    NetworkAudioSettings settings;
    // A null address becomes an empty string; the other values are passed on unchecked here.
    settings.address = Text(address);
    settings.port = port;
    settings.format.sampleRate = sampleRate;
    settings.format.channels = channels;
    return e->StartNetworkAudio(window, settings, record != 0, afc != 0);
}

int fnGetNetworkAudioStatus(int* port, long long* datagrams, long long* droppedFrames)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    const CEngine::NetworkAudioStatus status = e->NetworkStatus();
    // Returns 0 while the engine has no network status to give, leaving the outputs as they were.
    if (!status.known) return 0;
    if (port) *port = status.port;
    if (datagrams) *datagrams = status.datagrams;
    if (droppedFrames) *droppedFrames = status.droppedFrames;
    return 1;
}

// ---- Added in version 131: the input level

int fnGetInputLevel(double* levelDbfs, int* tooQuiet)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    const CInputLevelMeter* meter = e->Receiver().InputLevel();
    // No level is reported before the first frames arrive, or when the receiver has no meter.
    if (!meter || e->Receiver().ReceivedFrames() <= 0) return 0;
    const double level = meter->LevelDbfs();
    if (levelDbfs) *levelDbfs = level;
    // tooQuiet says whether this same reading lies under the standard detector's floor constant.
    if (tooQuiet) *tooQuiet = level < CInputLevelMeter::kStandardDetectorFloorDbfs ? 1 : 0;
    return 1;
}

// ---- Added in version 132: receiving straight from an SDR

int fnStartIqReceive(MvWindow* window, const MvIqSettings* settings, int record, int afc)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    IqSourceSettings sdr;
    std::string problem;
    // Unusable settings are not started: the engine is given the problem in words, and its answer
    // is returned.
    if (!ReadIqSettings(settings, &sdr, &problem)) return e->RefuseIq(problem);
    return e->StartIq(window, sdr, record != 0, afc != 0);
}

int fnGetSdrDeviceCount(void)
{
    CEngine* e = TheEngine();
    return e ? e->RefreshSdrDevices() : 0;
}

int fnGetSdrDevice(int index, char* label, int labelSize, char* args, int argsSize)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    const std::vector<SdrDeviceEntry>& devices = e->SdrDevices();
    // Returns -1 for an index outside the list from the last refresh by fnGetSdrDeviceCount.
    if (index < 0 || index >= static_cast<int>(devices.size())) return -1;
    CopyText(devices[static_cast<size_t>(index)].label, label, labelSize);
    CopyText(devices[static_cast<size_t>(index)].args, args, argsSize);
    return 0;
}

int fnGetIqSpectrum(int* values, int count, double* firstHz, double* lastHz)
{
    CEngine* e = TheEngine();
    // A null array or a count of 0 or less returns 0 before the engine is asked.
    if (!e || !values || count <= 0) return 0;
    double first = 0.0;
    double last = 0.0;
    // Returns 0 when no spectrum is handed over; the frequency bounds are written only when one
    // is.
    if (!e->TakeWideSpectrum(values, count, &first, &last)) return 0;
    if (firstHz) *firstHz = first;
    if (lastHz) *lastHz = last;
    return 1;
}

int fnGetIqStatus(double* centreHz, double* sampleRate, double* receiveHz, double* movedHz, int* correctionRate)
{
    CEngine* e = TheEngine();
    if (!e) return 0;
    const CEngine::IqStatus status = e->SdrStatus();
    // Returns 0 while the engine has no SDR status, and the outputs are then left untouched.
    if (!status.known) return 0;
    if (centreHz) *centreHz = status.source.centreHz;
    if (sampleRate) *sampleRate = status.source.sampleRateHz;
    if (receiveHz) *receiveHz = status.source.receiveRadioHz;
    if (movedHz) *movedHz = status.source.movedHz;
    if (correctionRate) *correctionRate = status.correctionRateHzPerS;
    return 1;
}

int fnTuneIq(double hz)
{
    CEngine* e = TheEngine();
    // Returns 1 only when the engine accepted the tuning.
    return e && e->TuneSdr(hz) ? 1 : 0;
}

// ---- Added in version 133: a block's signal quality

int fnGetBlockEbN0(double* ebN0Db)
{
    CEngine* e = TheEngine();
    // As with the input level, nothing is reported until frames have been received.
    if (!e || e->Receiver().ReceivedFrames() <= 0) return 0;
    if (ebN0Db) *ebN0Db = e->Receiver().BlockEbN0Db();
    return 1;
}

// ---- Added in version 134: the orbit's Doppler shift from the host

int fnSetDopplerShift(double shiftHz, int follow)
{
    CEngine* e = TheEngine();
    // Rejects NaN, infinities and shifts beyond ±1,000,000 Hz before the engine sees them, so a
    // shift of 2e6 returns 0 and tells the engine nothing.
    if (!e || !std::isfinite(shiftHz) || std::fabs(shiftHz) > 1e6) return 0;
    e->TellDopplerShift(shiftHz, follow != 0);
    return 1;
}

} // extern "C"
