#!/bin/bash
# The library must show exactly its 22 exports and nothing else.
set -e
expected="fnCheckComPort fnCheckWavePath fnGetDLLVersion fnGetDataBlock fnGetDebugData
fnGetDopCorrectionRate fnGetErrorString fnGetFFTData fnGetRXFrequency fnGetSyncData
fnGetVectorData fnPauseOutWave fnSetCmdStrings fnSetFFTParams fnSetManualRate
fnSetOutWavePath fnSetRXFrequency fnSetRigCtrlOptions fnSetRxMode fnStartSoundReceive
fnStartWaveReceive fnStopReceive"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
want=$(echo $expected | tr ' ' '\n' | sort)
if [ "$actual" != "$want" ]; then
    echo "exported symbols differ from the export table:"
    diff <(echo "$want") <(echo "$actual") 2>/dev/null || { echo "want:"; echo "$want"; echo "got:"; echo "$actual"; }
    exit 1
fi
echo "22 exports, nothing else"
