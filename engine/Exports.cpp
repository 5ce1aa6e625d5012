// The library's export table: thin C entry points over the receive controller.
#include "moravel.h"

#include "LibraryInstance.h"
#include "ReceiveController.h"

#include "CatRig.h"
#include "DiskSpace.h"
#include "SerialPort.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSyncDataValue = 500;

// Copies as much of text as fits with its terminating zero; returns text's full length.
int CopyText(const std::string& text, char* buffer, int size)
{
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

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

// The Hamlib rig of an export's arguments; false when they are unusable.
bool ReadCatRig(int model, const char* port, int serialSpeed, CatRigSettings* rig)
{
    if (model < 1 || serialSpeed < 0) return false;
    const std::string portText = port ? port : "";
    if (portText.size() > CatRigSettings::kMaxPortLength) return false;
    rig->model = model;
    rig->port = portText;
    rig->serialSpeed = serialSpeed;
    return true;
}

} // namespace

extern "C" {

int fnStartSoundReceive(MvWindow* window, int device, int record, int afc)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    c->SetSoundDevice(device);
    return c->Start(window, ReceiveSource::SoundCard, record, afc);
}

int fnStartWaveReceive(MvWindow* window, const char* path, int afc, int startOffset)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    int frames = 0;
    const int check = c->CheckWaveFile(path, startOffset, &frames);
    if (check != 0) return check;
    return c->Start(window, ReceiveSource::WaveFile, 0, afc);
}

void fnStopReceive(void)
{
    if (CReceiveController* c = TheController()) c->Stop();
}

void fnSetRxMode(int afc)
{
    if (CReceiveController* c = TheController()) c->SetAfcEnabled(afc);
}

int fnCheckWavePath(const char* path, int* frames)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->CheckWaveFile(path, -1, frames);
}

int fnSetOutWavePath(const char* path, int append)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->SetOutputWavePath(path, append);
}

int fnSetRigCtrlOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings, int stepHz)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->SetRigOptions(port, mode, centreHz, upperSideband, serialSettings, stepHz);
}

int fnCheckComPort(int port)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->CheckRigPort(port);
}

int fnSetManualRate(int rate)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->ApplyManualRate(rate);
}

void fnSetRXFrequency(int hz)
{
    if (CReceiveController* c = TheController()) c->Tune(hz);
}

void fnGetRXFrequency(int* hz, double* drift)
{
    CReceiveController* c = TheController();
    if (!c) return;
    if (hz) *hz = c->ReceiveFrequency();
    if (drift) *drift = c->DriftRate();
}

void fnSetFFTParams(int averages, double fullScale, int referenceDb)
{
    if (CReceiveController* c = TheController()) c->SetSpectrumParams(averages, fullScale, referenceDb);
}

int fnGetFFTData(int* values, int firstBin, int lastBin, double* error)
{
    if (firstBin > 1022) firstBin = 1022;
    if (firstBin < 0) firstBin = 0;
    if (lastBin >= 1024) lastBin = 1023;
    if (lastBin <= 0) lastBin = 1;
    CReceiveController* c = TheController();
    if (!c) return 0;
    const int overload = c->GetDisplaySpectrum(values, firstBin, lastBin);
    if (error) *error = c->FrequencyError();
    return overload;
}

int fnGetDataBlock(unsigned char* block)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->CopyBlock(block);
}

void fnGetErrorString(char* text)
{
    if (!text) return;
    CReceiveController* c = TheController();
    if (!c) {
        text[0] = '\0';
        return;
    }
    c->CopyErrorText(text);
}

int fnGetDebugData(double* a, double* b)
{
    if (a) *a = 0.0;
    if (b) *b = 0.0;
    return 0;
}

int fnGetDLLVersion(void)
{
    CReceiveController* c = TheController();
    return c ? c->Version() : 0;
}

int fnGetSyncData(int* values)
{
    if (!TheController()) return 0;
    for (int i = 0; i < 10; ++i) values[i] = kSyncDataValue;
    return kSyncDataValue;
}

void fnGetVectorData(int* values)
{
    if (CReceiveController* c = TheController()) c->CopyVectorData(values);
}

int fnGetDopCorrectionRate(void)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->CorrectionRate();
}

void fnPauseOutWave(int pause)
{
    if (CReceiveController* c = TheController()) c->SetRecordingPaused(pause);
}

int fnSetCmdStrings(const char* up, const char* down)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->SetRigCommandStrings(up, down);
}

// ------------------------------------------------- added after the 22 exports

int fnGetInputDeviceCount(void)
{
    CReceiveController* c = TheController();
    return c ? c->RefreshInputDevices() : 0;
}

int fnGetInputDeviceName(int index, char* name, int size)
{
    CReceiveController* c = TheController();
    if (!c || index < 0 || index >= c->InputDeviceCount()) return -1;
    return CopyText(c->InputDeviceName(index), name, size);
}

int fnGetErrorDetail(char* text, int size)
{
    CReceiveController* c = TheController();
    return CopyText(c ? c->ErrorDetail() : std::string(), text, size);
}

int fnGetSerialPortPath(int port, char* path, int size)
{
    const std::string device = SerialPortPath(port);
    if (device.empty()) return -1;
    return CopyText(device, path, size);
}

long long fnGetFreeDiskBytes(const char* path) { return path ? FreeDiskBytes(path) : 0; }

int fnSetDetector(int detector)
{
    CReceiveController* c = TheController();
    return c ? c->SelectDetector(detector) : 0;
}

} // extern "C"

// ------------------------------------------------- rig control through Hamlib

extern "C" {

int fnGetRigModelCount(void) { return TheController() ? static_cast<int>(HamlibRigModels().size()) : 0; }

int fnGetRigModel(int index, int* model, int* portKind, char* maker, int makerSize, char* name, int nameSize)
{
    if (!TheController()) return -1;
    const std::vector<CatRigModel>& models = HamlibRigModels();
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
    CatRigSettings rig;
    if (!ReadCatRig(model, port, serialSpeed, &rig) || stepHz < 1) return -1;
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->SetCatRigOptions(rig, mode, centreHz, upperSideband, stepHz);
}

int fnGetRigStatus(long long* radioHz, long long* movedHz, char* text, int size)
{
    CReceiveController* c = TheController();
    const CCatRigLink::Status status = c ? c->CatRigStatus() : CCatRigLink::Status();
    if (radioHz) *radioHz = status.radioHz;
    if (movedHz) *movedHz = status.movedHz;
    CopyText(status.text, text, size);
    return status.state;
}

int fnStartRigTest(int model, const char* port, int serialSpeed)
{
    CatRigSettings rig;
    if (!ReadCatRig(model, port, serialSpeed, &rig)) return -1;
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->StartCatRigTest(rig) ? 0 : 1;
}

int fnGetRigTestResult(long long* hz, char* text, int size)
{
    CReceiveController* c = TheController();
    int64_t readHz = 0;
    std::string said;
    const int state = c ? c->CatRigTestResult(&readHz, &said) : CCatRigProbe::kNone;
    if (hz) *hz = readHz;
    CopyText(said, text, size);
    return state;
}

} // extern "C"

// ------------------------------------------ recordings in any format and UDP audio

extern "C" {

int fnProbeAudioFile(const char* path, long long* frames, int* sampleRate, int* channels)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    AudioFileInfo info;
    const int code = c->ProbeAudioFile(path, &info);
    if (code != 0) return code;
    if (frames) *frames = info.frames;
    if (sampleRate) *sampleRate = info.sampleRate;
    if (channels) *channels = info.channels;
    return 0;
}

int fnStartFileReceive(MvWindow* window, const char* path, int channel, int afc, int startOffset)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    return c->StartAudioFile(window, path, channel, startOffset, afc);
}

int fnStartNetworkReceive(MvWindow* window, const char* address, int port, int sampleRate, int channels, int record,
                          int afc)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    NetworkAudioSettings settings;
    settings.address = address ? address : "";
    settings.port = port;
    settings.format.sampleRate = sampleRate;
    settings.format.channels = channels;
    return c->StartNetworkAudio(window, settings, record, afc);
}

int fnGetNetworkAudioStatus(int* port, long long* datagrams, long long* droppedFrames)
{
    CReceiveController* c = TheController();
    if (!c) return 0;
    const CReceiveController::NetworkAudioStatus status = c->NetworkStatus();
    if (!status.known) return 0;
    if (port) *port = status.port;
    if (datagrams) *datagrams = status.datagrams;
    if (droppedFrames) *droppedFrames = status.droppedFrames;
    return 1;
}

} // extern "C"
