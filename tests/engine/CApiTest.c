/* The library from a C program: its header compiles as strict C11 and a few
 * exports answer as documented. Exits 0 when all is well. */
#include "moravel.h"

#include <stdio.h>
#include <string.h>

/* Counts failed checks; main turns any nonzero count into exit status 1. */
static int failures = 0;

/* Records a failure and carries on, so one run reports every broken check on stderr rather than
   stopping at the first. */
static void Check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    char text[256];
    /* The starting values -1, 0 and 1.0 let later checks tell whether a call wrote through its
       pointers. */
    int frames = -1;
    int hz = 0;
    double drift = 1.0;
    /* By the byte layout checked in ExportArgumentsTest, (1, 2, 7, 1) packs to 0x01070201: data
       bits 1, parity 2, bit rate 7 and method 1, each in its own byte from low to high. */
    const int settings = mvPackSerialSettings(1, 2, 7, 1);
    int values[4];
    MvIqSettings sdr;

    Check(fnGetDLLVersion() == MORAVEL_VERSION, "fnGetDLLVersion reports the header's version");

    /* 101 is the missing-file code; frames keeping -1 shows nothing is written on failure. */
    Check(fnCheckWavePath("/nonexistent/pass.wav", &frames) == 101, "a missing file cannot be opened");
    Check(frames == -1, "frames untouched on failure");
    Check(fnGetErrorDetail(text, (int)sizeof text) > 0, "the failure has a detail");
    Check(strstr(text, "/nonexistent/pass.wav") != NULL, "the detail names the file");

    /* 5000 Hz is asked for and 3400 Hz is read back, so the setter clamps rather than refusing. */
    fnSetRXFrequency(5000);
    fnGetRXFrequency(&hz, &drift);
    Check(hz == 3400, "the receive frequency is clamped to 3400 Hz");

    /* With a 5-byte buffer only "/dev" and its terminator fit, yet the return is the full length
       12, so a caller can detect truncation and retry with a larger buffer. */
    Check(fnGetSerialPortPath(3, text, 5) == (int)strlen("/dev/ttyUSB0"), "the full length is returned");
    Check(strcmp(text, "/dev") == 0, "the copy is cut to the buffer and terminated");
    Check(fnGetSerialPortPath(9, text, (int)sizeof text) == -1, "port 9 has no device");

    Check(mvSerialSetting(settings, MV_SERIAL_BIT_RATE) == 7 && mvSerialSetting(settings, MV_SERIAL_METHOD) == 1,
          "serial settings unpack as packed");
    Check(fnGetInputDeviceCount() >= 0, "the device count is never negative");
    /* -1 marks an index with no entry, the same answer as for port 9 above. */
    Check(fnGetInputDeviceName(-1, text, (int)sizeof text) == -1, "no device -1 in the list");
    /* The detector setter returns 1 when it accepts a choice and 0 for an unknown value such as 2. */
    Check(fnSetDetector(MV_DETECTOR_COHERENT) == 1 && fnSetDetector(MV_DETECTOR_STANDARD) == 1,
          "both detectors can be chosen");
    Check(fnSetDetector(2) == 0, "there is no third detector");

    Check(fnGetRigModelCount() > 100, "Hamlib's models are listed");
    Check(fnSetHamlibRig(0, "", 0, 0x81, 1600, 1, 10) == -1, "rig model 0 is refused");
    Check(fnGetRigStatus(NULL, NULL, text, (int)sizeof text) == MV_RIG_OFF && text[0] == '\0',
          "no Hamlib rig control until asked for");

    Check(fnProbeAudioFile("/nonexistent/pass.flac", NULL, NULL, NULL) == 120, "a missing recording cannot be read");
    Check(fnGetErrorDetail(text, (int)sizeof text) > 0 && strstr(text, "/nonexistent/pass.flac") != NULL,
          "the detail names the recording");
    Check(fnGetNetworkAudioStatus(NULL, NULL, NULL) == 0, "no network receive yet");
    Check(MV_UDP_DEFAULT_PORT == 7355 && MV_STATE_NO_AUDIO == 4, "the UDP defaults and the no-audio state");

    /* Sentinels again: 1.0 and 7 must survive a call that has nothing to report. */
    double level = 1.0;
    int tooQuiet = 7;
    Check(fnGetInputLevel(&level, &tooQuiet) == 0 && level == 1.0 && tooQuiet == 7,
          "no level before a receive, nothing written");
    Check(fnGetInputLevel(NULL, NULL) == 0 && MV_LEVEL_SILENCE_DBFS < -100.0, "null pointers, and silence");

    Check(fnGetIqStatus(NULL, NULL, NULL, NULL, NULL) == 0, "no SDR receive yet");
    Check(fnGetIqSpectrum(values, 4, NULL, NULL) == 0, "no wide spectrum without an SDR");
    Check(fnTuneIq(145.8e6) == 0, "nothing to tune without an SDR");
    Check(fnGetSdrDeviceCount() >= 0 && fnGetSdrDevice(-1, NULL, 0, NULL, 0) == -1, "the SDR device list");
    memset(&sdr, 0, sizeof sdr);
    sdr.size = (int)sizeof sdr;
    sdr.kind = MV_IQ_FILE;
    sdr.source = "/nonexistent/pass.sigmf-meta";
    sdr.format = MV_IQ_SIGMF;
    sdr.searchHz = MV_IQ_DEFAULT_SEARCH_HZ;
    sdr.automaticGain = 1;
    sdr.correction = MV_IQ_CORRECT_SDR;
    /* A null window is passed; the missing SigMF meta file is reported with 130 and a detail
       naming it. */
    Check(fnStartIqReceive(NULL, &sdr, 0, 1) == 130, "a missing SigMF recording cannot be read");
    Check(fnGetErrorDetail(text, (int)sizeof text) > 0 && strstr(text, "pass.sigmf-meta") != NULL,
          "the detail names its meta file");
    sdr.size = 4;
    Check(fnStartIqReceive(NULL, &sdr, 0, 1) == 133, "settings of another size are refused");

    double ebN0Db = 99.0;
    Check(fnGetBlockEbN0(&ebN0Db) == 0 && ebN0Db == 99.0, "no block quality before a receive, nothing written");
    Check(fnGetBlockEbN0(NULL) == 0, "a null pointer");
    Check(fnSetDopplerShift(1200.0, 1) == 1 && fnSetDopplerShift(0.0, 0) == 1, "a Doppler shift is taken at any time");
    /* 1200 Hz and 0 Hz are accepted while 2e6 Hz is refused, which places the limit somewhere
       between them. */
    Check(fnSetDopplerShift(2e6, 1) == 0, "a shift beyond 1 MHz is refused");

    if (failures == 0) printf("the C interface works\n");
    return failures == 0 ? 0 : 1;
}
