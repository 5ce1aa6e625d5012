#!/bin/bash
# The library must show exactly its exports (the 22 and those added after them) and nothing else.
set -e
expected="fnCheckComPort fnCheckWavePath fnGetDLLVersion fnGetDataBlock fnGetDebugData
fnGetDopCorrectionRate fnGetErrorString fnGetFFTData fnGetRXFrequency fnGetSyncData
fnGetVectorData fnPauseOutWave fnSetCmdStrings fnSetFFTParams fnSetManualRate
fnSetOutWavePath fnSetRXFrequency fnSetRigCtrlOptions fnSetRxMode fnStartSoundReceive
fnStartWaveReceive fnStopReceive
fnGetInputDeviceCount fnGetInputDeviceName fnGetErrorDetail fnGetSerialPortPath fnGetFreeDiskBytes
fnSetDetector
fnGetRigModelCount fnGetRigModel fnSetHamlibRig fnGetRigStatus fnStartRigTest fnGetRigTestResult
fnProbeAudioFile fnStartFileReceive fnStartNetworkReceive fnGetNetworkAudioStatus
fnGetInputLevel
fnStartIqReceive fnGetSdrDeviceCount fnGetSdrDevice fnGetIqSpectrum fnGetIqStatus fnTuneIq
fnGetBlockEbN0
fnSetDopplerShift"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
want=$(echo $expected | tr ' ' '\n' | sort)
if [ "$actual" != "$want" ]; then
    echo "exported symbols differ from the export table:"
    diff <(echo "$want") <(echo "$actual") 2>/dev/null || { echo "want:"; echo "$want"; echo "got:"; echo "$actual"; }
    exit 1
fi
echo "$(echo "$want" | wc -l) exports, nothing else"
