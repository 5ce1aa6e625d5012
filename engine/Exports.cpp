// The library's export table: thin C entry points over the receive controller.
#include "moravel.h"

#include "LibraryInstance.h"
#include "ReceiveController.h"

#include "DiskSpace.h"
#include "SerialPort.h"

#include <algorithm>
#include <cstring>
#include <string>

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
