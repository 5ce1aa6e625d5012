/*
 * Gathers every library export into one struct of std::function members, each starting as its
 * export, so a test can replace any single call. Library() hands out the one shared table.
 * ScopedLibraryCalls overwrites that table with a test's copy for its own lifetime and puts the
 * saved table back afterwards. Code that copies the table, as CSignalPlot and CWideSignalPlot do
 * when built, keeps whatever table was in place at that moment and does not see later swaps.
 */
#pragma once

#include "moravel.h"

#include <functional>

// Every call the program makes into the library, as one table: the exports by
// default, a test's own functions where a window is tested without the engine.
struct LibraryCalls {
    // Any member may be left empty. The plots check a member before calling it, so an empty one
    // there means the call is skipped and its outputs keep the values the caller set beforehand.
    std::function<int(MvWindow*, int, int, int)> startSoundReceive = fnStartSoundReceive;
    std::function<int(MvWindow*, const char*, int, int, int)> startFileReceive = fnStartFileReceive;
    std::function<int(MvWindow*, const char*, int, int, int, int, int)> startNetworkReceive = fnStartNetworkReceive;
    std::function<void()> stopReceive = fnStopReceive;
    std::function<void(int)> setRxMode = fnSetRxMode;
    std::function<int(const char*, int*)> checkWavePath = fnCheckWavePath;
    std::function<int(const char*, long long*, int*, int*)> probeAudioFile = fnProbeAudioFile;
    std::function<int(const char*, int)> setOutWavePath = fnSetOutWavePath;
    std::function<void(int)> pauseOutWave = fnPauseOutWave;
    std::function<int(int)> setDetector = fnSetDetector;
    std::function<void(int)> setRXFrequency = fnSetRXFrequency;
    std::function<void(int*, double*)> getRXFrequency = fnGetRXFrequency;
    std::function<int(unsigned char*)> getDataBlock = fnGetDataBlock;
    std::function<int(char*, int)> getErrorDetail = fnGetErrorDetail;
    std::function<int(int*, long long*, long long*)> getNetworkAudioStatus = fnGetNetworkAudioStatus;
    std::function<void(int, double, int)> setFFTParams = fnSetFFTParams;
    // CSignalPlot reads a nonzero return as an overloaded spectrum and fills the array by bin
    // index, from the first bin to the last.
    std::function<int(int*, int, int, double*)> getFFTData = fnGetFFTData;
    std::function<void(int*)> getVectorData = fnGetVectorData;
    std::function<int(int, int, int, int, int, int)> setRigCtrlOptions = fnSetRigCtrlOptions;
    std::function<int(int)> checkComPort = fnCheckComPort;
    std::function<int(int)> setManualRate = fnSetManualRate;
    std::function<int()> getDopCorrectionRate = fnGetDopCorrectionRate;
    std::function<int(const char*, const char*)> setCmdStrings = fnSetCmdStrings;
    std::function<int(int, char*, int)> getSerialPortPath = fnGetSerialPortPath;
    std::function<int()> getRigModelCount = fnGetRigModelCount;
    std::function<int(int, int*, int*, char*, int, char*, int)> getRigModel = fnGetRigModel;
    std::function<int(int, const char*, int, int, int, int, int)> setHamlibRig = fnSetHamlibRig;
    std::function<int(long long*, long long*, char*, int)> getRigStatus = fnGetRigStatus;
    std::function<int(int, const char*, int)> startRigTest = fnStartRigTest;
    std::function<int(long long*, char*, int)> getRigTestResult = fnGetRigTestResult;
    std::function<int()> getInputDeviceCount = fnGetInputDeviceCount;
    std::function<int(int, char*, int)> getInputDeviceName = fnGetInputDeviceName;
    std::function<long long(const char*)> getFreeDiskBytes = fnGetFreeDiskBytes;
    std::function<int()> getDLLVersion = fnGetDLLVersion;
    std::function<int(double*, int*)> getInputLevel = fnGetInputLevel;
    std::function<int(double*)> getBlockEbN0 = fnGetBlockEbN0;
    std::function<int(double, int)> setDopplerShift = fnSetDopplerShift;
    std::function<int(MvWindow*, const MvIqSettings*, int, int)> startIqReceive = fnStartIqReceive;
    std::function<int()> getSdrDeviceCount = fnGetSdrDeviceCount;
    std::function<int(int, char*, int, char*, int)> getSdrDevice = fnGetSdrDevice;
    // CWideSignalPlot passes one slot per pixel column and takes only a return of 1 as a spectrum,
    // together with the band's first and last frequency.
    std::function<int(int*, int, double*, double*)> getIqSpectrum = fnGetIqSpectrum;
    // CWideSignalPlot passes null for the four outputs it does not need and reads only the receive
    // frequency, and only when the call returns 1.
    std::function<int(double*, double*, double*, double*, int*)> getIqStatus = fnGetIqStatus;
    std::function<int(double)> tuneIq = fnTuneIq;
};

// The table the program's windows call through.
LibraryCalls& Library();

// Puts a test's table in place for as long as it lives; the exports come back after.
class ScopedLibraryCalls {
public:
    // Copies the current table into saved_ before overwriting it, so the destructor can restore
    // the earlier table.
    explicit ScopedLibraryCalls(const LibraryCalls& calls);
    ~ScopedLibraryCalls();
    // Copying is deleted so that each saved table is written back exactly once.
    ScopedLibraryCalls(const ScopedLibraryCalls&) = delete;
    ScopedLibraryCalls& operator=(const ScopedLibraryCalls&) = delete;

private:
    // A whole copy of the earlier table. Nested scopes leave the right table behind only when they
    // end in the reverse order of their creation.
    LibraryCalls saved_;
};
