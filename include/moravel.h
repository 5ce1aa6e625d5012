/* Moravel: the receive engine of Telvar.
 *
 * Audio in (sound card, wave file, a recording in any format, UDP audio) or an SDR's
 * samples (IQ recordings, rtl_tcp, SoapySDR devices), telemetry blocks out.
 * Everything runs on the library's own threads; the host learns of new data through
 * three notifications posted to its window and fetches the data with the getters
 * below.
 *
 * Every export is inert (does nothing, returns 0) when the library's receive
 * controller could not be created.
 *
 * How this interface grows: the first 22 exports below never change (names,
 * signatures, meaning). A feature may add exports after them, in the same style:
 * "fn" and a capitalised name, C types only, integer result codes, nothing thrown
 * across the boundary, each documented here. fnGetDLLVersion rises with every
 * addition (127, 128, ...; MORAVEL_VERSION below); a host checks that the library
 * is at least the version that brought the newest export it calls.
 */
#ifndef MORAVEL_H
#define MORAVEL_H

#include "moravel_version.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MORAVEL_BUILDING_LIBRARY)
#define MORAVEL_API __attribute__((visibility("default")))
#else
#define MORAVEL_API
#endif

/* The host's window. post must return at once; it is called from the library's
 * threads. The host may keep its own data after this member. */
typedef struct MvWindow MvWindow;
struct MvWindow {
    void (*post)(MvWindow *window, unsigned int message, intptr_t wParam, intptr_t lParam);
};

/* Notifications posted to the host window. */
enum {
    MV_MSG_DISPLAY_TICK = 2024,  /* wParam: progress in percent; new spectrum data exist */
    MV_MSG_RECEIVE_STATE = 2025, /* wParam: receive state code; lParam: progress in percent */
    MV_MSG_BLOCK_READY = 2026    /* wParam: 1 = CRC good, 0 = CRC bad */
};

/* Receive state codes carried by MV_MSG_RECEIVE_STATE. 10 to 33 are errors:
 * fnGetErrorString tells which. */
enum {
    MV_STATE_STOPPED = -1,
    MV_STATE_LOOKING_FOR_SIGNAL = 0,
    MV_STATE_SEARCHING_FOR_SYNC = 1,
    MV_STATE_READING_BLOCK = 2,
    MV_STATE_CAPTURE_RESTARTED = 3,
    MV_STATE_NO_AUDIO = 4 /* a network receive has had no audio for 2 s (version 130); the
                             next block's state follows when audio comes again */
};

/* Failure codes a host may want to tell apart (fnGetErrorString gives the text
 * of every code). */
enum {
    MV_ERROR_WAVE_FORMAT = 32 /* a wave file that is not 8000 samples/s mono, or holds no samples */
};

#define MV_BLOCK_BYTES 514      /* a telemetry block: 512 data bytes and their CRC, high byte first */
#define MV_BLOCK_DATA_BYTES 512 /* the data bytes of a block; a log file's record */
#define MV_ERROR_TEXT_BYTES 41  /* fnGetErrorString's longest text with its terminator */
#define MV_SAMPLE_RATE 8000     /* samples per second of the receiver's audio */
#define MV_MIN_RECEIVE_HZ 200   /* the receive frequencies fnSetRXFrequency takes */
#define MV_MAX_RECEIVE_HZ 3400
#define MV_DEFAULT_RECEIVE_HZ 1600 /* where the receiver starts, and the rig's usual centre */

/* The CRC-16 register after the bytes of a block (CCITT polynomial 0x1021, register
 * starting at 0xFFFF, no final inversion): 0 after all MV_BLOCK_BYTES of an intact
 * block, whose last two bytes are the CRC of the 512 before them. */
static inline unsigned mvBlockCrc(const unsigned char *bytes, int count)
{
    unsigned crc = 0xFFFF;
    int i, bit;
    for (i = 0; i < count; ++i) {
        crc ^= (unsigned)bytes[i] << 8;
        for (bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

/* fnSetRigCtrlOptions' serialSettings: four choices, one a byte, lowest first.
 * Data bits 0 = 7, 1 = 8; parity 0 none, 1 even, 2 odd; bit rate 0 to 7 = 1200,
 * 2400, 4800, 9600, 14400, 19200, 38400, 57600; method 0 RTS/DTR pulses, 1 command
 * strings. */
enum { MV_SERIAL_DATA_BITS = 0, MV_SERIAL_PARITY = 1, MV_SERIAL_BIT_RATE = 2, MV_SERIAL_METHOD = 3 };

/* A bit rate choice's bits per second; 0 for a value that is no choice. */
static inline int mvSerialBitRate(int bitRate)
{
    static const int rates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600};
    return bitRate >= 0 && bitRate < (int)(sizeof rates / sizeof rates[0]) ? rates[bitRate] : 0;
}

static inline int mvPackSerialSettings(int dataBits, int parity, int bitRate, int method)
{
    return (dataBits & 0xFF) | (parity & 0xFF) << 8 | (bitRate & 0xFF) << 16 | (int)((unsigned)(method & 0xFF) << 24);
}

/* One choice of a packed serialSettings value, by its MV_SERIAL_ position. */
static inline int mvSerialSetting(int serialSettings, int position)
{
    return (int)(((unsigned)serialSettings >> (8 * position)) & 0xFF);
}

MORAVEL_API int fnStartSoundReceive(MvWindow *window, int device, int record, int afc);
MORAVEL_API int fnStartWaveReceive(MvWindow *window, const char *path, int afc, int startOffset);
MORAVEL_API void fnStopReceive(void);
MORAVEL_API void fnSetRxMode(int afc);
MORAVEL_API int fnCheckWavePath(const char *path, int *frames);
MORAVEL_API int fnSetOutWavePath(const char *path, int append);
/* Rig control over serial port `port` (1 to 8; 0 ends rig control, keeping the
 * settings). mode: 0 = a manual rate (fnSetManualRate), 1 = the rate follows the
 * signal's drift, any other value = the radio is not stepped; bit 0x80 is ignored
 * (the program stores with it that a port was chosen). centreHz: the audio
 * frequency the tone is held at; upperSideband: 1 when the radio receives upper
 * sideband (a step up in the radio is a step down in the audio); stepHz: how far one
 * step moves the radio (above 20 Hz the correction is made in whole steps once per
 * sync search). serialSettings as packed above. Returns 0. */
MORAVEL_API int fnSetRigCtrlOptions(int port, int mode, int centreHz, int upperSideband, int serialSettings,
                                    int stepHz);
MORAVEL_API int fnCheckComPort(int port);
MORAVEL_API int fnSetManualRate(int rate);
MORAVEL_API void fnSetRXFrequency(int hz);
MORAVEL_API void fnGetRXFrequency(int *hz, double *drift);
/* Spectrum display: averages = length of the running average (at least 1); a
 * full-scale sine reads fullScale; referenceDb 10 to 99 = the level that reads 0
 * (logarithmic), 0 = linear (root of the magnitude), anything else = logarithmic
 * from 0. */
MORAVEL_API void fnSetFFTParams(int averages, double fullScale, int referenceDb);
/* Writes the display values of bins firstBin to lastBin (bin k is k * 7.8125 Hz)
 * at values[firstBin] to values[lastBin]: the buffer is indexed by bin number and
 * must hold lastBin + 1 ints (1024 always suffice). firstBin is clamped to 0..1022
 * and lastBin to 1..1023 first; bins above 511 read 0. Each spectrum update is
 * handed out once: until the next one, and while stopped, the values are 0.
 * Returns 1 when a sample of the latest 128 ms rose above 90 % of full scale.
 * *error receives the carrier loop's frequency error (unitless, low-passed). */
MORAVEL_API int fnGetFFTData(int *values, int firstBin, int lastBin, double *error);
MORAVEL_API int fnGetDataBlock(unsigned char *block); /* 514 bytes */
MORAVEL_API void fnGetErrorString(char *text);        /* at least 41 bytes */
MORAVEL_API int fnGetDebugData(double *a, double *b);
MORAVEL_API int fnGetDLLVersion(void);
MORAVEL_API int fnGetSyncData(int *values);    /* 10 ints */
MORAVEL_API void fnGetVectorData(int *values); /* 16 ints */
MORAVEL_API int fnGetDopCorrectionRate(void);
MORAVEL_API void fnPauseOutWave(int pause);
MORAVEL_API int fnSetCmdStrings(const char *up, const char *down);

/* ---- Added after the 22 (version 127) ---- */

/* The sound devices that can record, numbered as fnStartSoundReceive numbers them
 * (0, 1, ...; -1 there is the default input). fnGetInputDeviceCount asks the sound
 * layer afresh and returns how many there are (0 when none, or when the sound layer
 * cannot start); fnGetInputDeviceName copies the name of entry index of that list
 * into name (at most size - 1 bytes and a terminating zero) and returns the name's
 * full length in bytes, or -1 when there is no such entry. Both may be called
 * while the library is capturing. */
MORAVEL_API int fnGetInputDeviceCount(void);
MORAVEL_API int fnGetInputDeviceName(int index, char *name, int size);

/* A sentence for the user about the last failed start or probe: which file could
 * not be used and the system's reason where there is one (fnGetErrorString keeps
 * the short text of the error table). Copied as fnGetInputDeviceName copies; empty
 * when the last start or probe succeeded. */
MORAVEL_API int fnGetErrorDetail(char *text, int size);

/* The device that rig port number port (1 to 8) opens, copied as above; -1 for a
 * number without a device. */
MORAVEL_API int fnGetSerialPortPath(int port, char *path, int size);

/* Free bytes for this user on the file system that would hold path (its nearest
 * existing folder when path does not exist yet), as the recording limit counts
 * them; 0 when unknown. */
MORAVEL_API long long fnGetFreeDiskBytes(const char *path);

/* ---- Added in version 128 ---- */

/* How chips become bits. The standard detector compares each chip with the one
 * before. The coherent one follows the carrier's phase, decides each bit's phase
 * and compares it with the bit before: it needs 1.5 to 2 dB less signal for the
 * same share of good blocks (90 % at an Eb/N0 of 9.2 dB instead of 11.1 dB on
 * synthesized audio, 9.7 instead of 11.2 dB through an SDR's band-limited audio),
 * follows drifts and rig steps at least as well, and costs more computing. */
enum { MV_DETECTOR_STANDARD = 0, MV_DETECTOR_COHERENT = 1 };

/* Chooses the detector for the next receive; one that is running keeps its own.
 * The standard detector until told otherwise. The chosen detector starts from the
 * receive frequency where the other left it. Returns 1, or 0 for a value that is no
 * detector (the choice then stays as it was). */
MORAVEL_API int fnSetDetector(int detector);

/* ---- Added in version 129: rig control through Hamlib ---- */

/* Where a Hamlib rig model is connected (fnGetRigModel's portKind). */
enum { MV_RIG_PORT_NONE = 0, MV_RIG_PORT_SERIAL = 1, MV_RIG_PORT_NETWORK = 2, MV_RIG_PORT_OTHER = 3 };

/* Hamlib's rig models, sorted by maker and name. fnGetRigModelCount returns how
 * many there are; fnGetRigModel gives entry index: *model = Hamlib's model number,
 * *portKind = MV_RIG_PORT_..., maker and name copied as fnGetInputDeviceName
 * copies (either buffer may be null); it returns 0, or -1 when there is no such
 * entry. Neither touches a radio. */
MORAVEL_API int fnGetRigModelCount(void);
MORAVEL_API int fnGetRigModel(int index, int *model, int *portKind, char *maker, int makerSize, char *name,
                              int nameSize);

/* Rig control through Hamlib instead of a serial port. model: Hamlib's model number
 * (1 = Hamlib's dummy radio; 2 = "NET rigctl", a rigctld that shares a radio, at
 * port "host:port"); port: the serial device or host:port, "" where the model needs
 * none; serialSpeed: bit/s, 0 = the model's own. mode, centreHz and upperSideband
 * as for fnSetRigCtrlOptions; stepHz from 1. The rig thread opens the radio and
 * reads its frequency; each step then sets that frequency plus the steps made
 * (up = higher), and queued steps move the receiver once the radio has confirmed
 * them. A radio that cannot be reached, or is lost, is tried again every 3 s while
 * receiving goes on (fnGetRigStatus tells). fnSetRigCtrlOptions with port 0 stops
 * it, with a port goes back to the serial methods; fnSetManualRate and
 * fnGetDopCorrectionRate serve both. Returns 0, or -1 for a model below 1, a step
 * below 1 Hz or a port longer than 200 bytes. Never waits for the radio. */
MORAVEL_API int fnSetHamlibRig(int model, const char *port, int serialSpeed, int mode, int centreHz, int upperSideband,
                               int stepHz);

/* How Hamlib rig control stands. */
enum { MV_RIG_OFF = 0, MV_RIG_CONNECTING = 1, MV_RIG_CONNECTED = 2, MV_RIG_RETRYING = 3 };

/* Returns MV_RIG_...: off (no Hamlib control running), connecting, connected, or
 * retrying (the radio could not be reached or was lost; receiving goes on). Any
 * pointer may be null. *radioHz: the radio's frequency as last read or set (0
 * before the first read); *movedHz: how far the steps the radio confirmed have
 * moved it since control began (both kept after control ends). text: the state as
 * a sentence for the user (empty when off), copied as fnGetInputDeviceName copies.
 * Never waits for the radio. */
MORAVEL_API int fnGetRigStatus(long long *radioHz, long long *movedHz, char *text, int size);

/* The rig dialog's Test: reads the radio's frequency once on a thread of its own,
 * with the arguments of fnSetHamlibRig. Returns 0 when the reading has begun, 1
 * while an earlier one is still under way, -1 for arguments fnSetHamlibRig refuses. */
MORAVEL_API int fnStartRigTest(int model, const char *port, int serialSpeed);

/* The last Test's outcome. */
enum { MV_RIG_TEST_NONE = 0, MV_RIG_TEST_RUNNING = 1, MV_RIG_TEST_PASSED = 2, MV_RIG_TEST_FAILED = 3 };

/* Returns MV_RIG_TEST_...; when passed, *hz is the frequency read; text: the
 * frequency ("145.800000 MHz") or why the radio could not be read, copied as
 * fnGetInputDeviceName copies. Never waits for the radio. */
MORAVEL_API int fnGetRigTestResult(long long *hz, char *text, int size);
/* ---- Added in version 130: recordings in any format and UDP audio ---- */

#define MV_MIN_SOURCE_RATE 8000 /* the sample rates the library converts from */
#define MV_MAX_SOURCE_RATE 192000
#define MV_UDP_DEFAULT_PORT 7355 /* where SDR programs send their audio by default */

/* A recording in any format libsndfile reads (WAV of 8, 16, 24 or 32 bits, float,
 * WAVE_FORMAT_EXTENSIBLE, FLAC, Ogg Vorbis, ...). Returns 0 when it can be received
 * and writes its length in frames at its own rate, its rate and its channels (each
 * pointer may be null); otherwise a nonzero code, nothing written, and
 * fnGetErrorDetail names the file and the reason. A probe: posts nothing, leaves a
 * running receive alone. */
MORAVEL_API int fnProbeAudioFile(const char *path, long long *frames, int *sampleRate, int *channels);

/* Receives a recording in any format at 8000 to 192000 samples/s, as
 * fnStartWaveReceive receives a wave file (paced, with progress, ended by the end
 * of the file): channel 0 is the first, startOffset is in seconds. The audio is
 * resampled to 8000 samples/s; an 8000 Hz mono wave file is read as
 * fnStartWaveReceive reads it. Results as fnStartWaveReceive's. */
MORAVEL_API int fnStartFileReceive(MvWindow *window, const char *path, int channel, int afc, int startOffset);

/* Receives UDP audio: datagrams of signed 16-bit little-endian samples, channels
 * interleaved, of which the first channel is taken. address is a numeric IPv4 or IPv6
 * address, or "localhost" (127.0.0.1 receives only from this machine); port 0 lets
 * the system choose one (fnGetNetworkAudioStatus tells which). sampleRate 8000 to
 * 192000, channels 1 to 64. Bytes after a datagram's last whole frame are left
 * out; a few seconds are held for bursts, beyond that the oldest audio gives way
 * (counted). When nothing comes for 2 s, MV_STATE_NO_AUDIO is posted; receiving goes
 * on when datagrams come again. record and the results are fnStartSoundReceive's
 * (fnSetOutWavePath names the recording, 8000 Hz mono as ever). */
MORAVEL_API int fnStartNetworkReceive(MvWindow *window, const char *address, int port, int sampleRate, int channels,
                                      int record, int afc);

/* The figures of the running network receive, or of the last one: the port it
 * listens on, the datagrams received and the frames (at the stream's rate) dropped
 * because they came faster than they were taken. Returns 1, or 0 and writes nothing
 * when there has been no network receive. Each pointer may be null. */
MORAVEL_API int fnGetNetworkAudioStatus(int *port, long long *datagrams, long long *droppedFrames);

/* ---- Added in version 131: the input level ---- */

#define MV_LEVEL_SILENCE_DBFS (-120.0)          /* the level of digital silence */
#define MV_STANDARD_DETECTOR_FLOOR_DBFS (-42.0) /* below it the standard detector loses blocks */

/* The input's level: the RMS of about the last second of audio taken in, in dBFS
 * (full scale 32767), and *tooQuiet = 1 when it is below what the standard detector
 * needs (it then loses blocks however clean the signal: raise the audio gain or use
 * the coherent detector, which does not care). Returns 1 once a receive has taken in
 * audio (the last receive's level stays after it ended), 0 before that or without an
 * engine, writing nothing. Either pointer may be null; any thread. */
MORAVEL_API int fnGetInputLevel(double *levelDbfs, int *tooQuiet);

/* ---- Added in version 132: receiving straight from an SDR ---- */

/* Where an SDR's samples come from (MvIqSettings' kind). */
enum { MV_IQ_FILE = 0, MV_IQ_RTL_TCP = 1, MV_IQ_SOAPY = 2 };
/* How a recording lays out its samples, I then Q (MvIqSettings' format): MV_IQ_SIGMF
 * for a SigMF recording, whose meta file says (cu8, ci8, ci16_le and cf32_le are read);
 * else unsigned 8 bits around 127.5, signed 8 bits, signed 16 bits little-endian, or
 * 32-bit floats little-endian. */
enum { MV_IQ_SIGMF = 0, MV_IQ_CU8 = 1, MV_IQ_CS8 = 2, MV_IQ_CS16 = 3, MV_IQ_CF32 = 4 };
/* Where the rate control's correction goes (MvIqSettings' correction): the SDR's
 * tuning, turned in software, or the radio of fnSetRigCtrlOptions / fnSetHamlibRig. */
enum { MV_IQ_CORRECT_SDR = 0, MV_IQ_CORRECT_RIG = 1 };

#define MV_IQ_DEFAULT_SEARCH_HZ 5000 /* how far either side of the offset the carrier is searched for */
#define MV_IQ_DEFAULT_RATE 2048000   /* a live SDR's rate when none is given, an RTL-SDR's usual */
#define MV_IQ_SPECTRUM_BINS 4096     /* the wide spectrum's bins across the SDR's band */

/* An SDR receive. size must be sizeof(MvIqSettings), so that the struct can grow. */
typedef struct MvIqSettings {
    int size;
    int kind; /* MV_IQ_FILE, MV_IQ_RTL_TCP or MV_IQ_SOAPY */
    /* a recording (either file of a SigMF recording, or raw samples); "host:port" of an
     * rtl_tcp server (port 1234 when left out); SoapySDR's device arguments
     * ("driver=rtlsdr,serial=...", as fnGetSdrDevice gives them) */
    const char *source;
    int format;        /* recordings: MV_IQ_SIGMF, or the raw layout */
    double sampleRate; /* raw recordings: their rate; live: the rate to set, 0 = MV_IQ_DEFAULT_RATE */
    /* live: the frequency to tune the SDR to (Hz); recordings: their centre frequency
     * where the meta file names none or another is wanted, 0 = the meta file's */
    double centreHz;
    double offsetHz;   /* the carrier is expected this far from the centre (tuning off it avoids the DC spike) */
    double searchHz;   /* and searched for this far either side of there, 0 = within the audio only */
    int automaticGain; /* live: 1 = the device's own gain control */
    double gainDb;     /* live: the gain otherwise */
    int correction;    /* MV_IQ_CORRECT_SDR or MV_IQ_CORRECT_RIG */
} MvIqSettings;

/* Receives from an SDR: its samples become the receiver's audio, with the carrier
 * expected at centre + offset put on the receive frequency (fnSetRXFrequency), and
 * go through the detectors as any other input's. With afc, while the detector holds
 * no signal the carrier is searched for searchHz either side of where it is expected
 * (and, once it has been held, of where it was last) and the SDR retuned in software
 * to put it on the receive frequency; while it is held, the rate control's
 * correction turns the SDR's tuning to follow drift and Doppler (or goes to the
 * radio, as the settings choose). A recording is received as fnStartFileReceive
 * receives one (paced, with progress, ended by its end); a live SDR until
 * fnStopReceive, a lost connection or device being opened again once (the state
 * MV_STATE_CAPTURE_RESTARTED is posted) before the receive ends with its error.
 * record and the results are fnStartSoundReceive's; a refused start gives 133 for
 * unusable settings, 130 to 138 for the SDR inputs' other failures, and
 * fnGetErrorDetail says why. */
MORAVEL_API int fnStartIqReceive(MvWindow *window, const MvIqSettings *settings, int record, int afc);

/* The SoapySDR devices that the installed modules find (soapysdr-module-rtlsdr and
 * the like), asked afresh: how many (0 when none). fnGetSdrDevice copies entry index
 * of that list, its label for the user and the arguments that open it, as
 * fnGetInputDeviceName copies (either buffer may be null); it returns 0, or -1 when
 * there is no such entry. */
MORAVEL_API int fnGetSdrDeviceCount(void);
MORAVEL_API int fnGetSdrDevice(int index, char *label, int labelSize, char *args, int argsSize);

/* The SDR's whole band for a wide waterfall: count values from the lowest frequency
 * to the highest, each the strongest of the MV_IQ_SPECTRUM_BINS bins it covers, in
 * tenths of a dB against a full-scale carrier (-800 is -80.0 dB); *firstHz and
 * *lastHz receive the radio frequencies of the first and the last value (either may
 * be null). About 20 spectra a second are averaged; each update is handed out once.
 * Returns 1 when values were written, 0 when there was no new spectrum or no SDR
 * receive. */
MORAVEL_API int fnGetIqSpectrum(int *values, int count, double *firstHz, double *lastHz);

/* The SDR of the running or the last receive: its centre frequency and sample rate,
 * the radio frequency the detector listens on, how far the tuning has moved since
 * the start (search, correction and fnTuneIq together, Hz), and the rate at which the
 * correction moves the tone (Hz/s). Each pointer may be null. Returns 1, or 0 and
 * writes nothing when the last receive was no SDR's. */
MORAVEL_API int fnGetIqStatus(double *centreHz, double *sampleRate, double *receiveHz, double *movedHz,
                              int *correctionRate);

/* Click-to-tune: puts the radio frequency hz where the detector listens (the SDR
 * retuned in software) from the next block on, and searches around it from then on.
 * Returns 1, or 0 when no SDR receive runs or hz lies outside its band. */
MORAVEL_API int fnTuneIq(double hz);

/* ---- Added in version 133: a block's signal quality ---- */

/* The detector's Eb/N0 estimate in dB of the block fnGetDataBlock hands out, measured
 * from that block's own symbols (both detectors). Returns 1 and writes it once a
 * receive has taken in audio (the last block's estimate stays after the receive
 * ended); 0 before that or without an engine, writing nothing. Fetch it with the
 * block, at MV_MSG_BLOCK_READY: the next block replaces it. Any thread. */
MORAVEL_API int fnGetBlockEbN0(double *ebN0Db);

/* ---- Added in version 134: the orbit's Doppler shift from the host ---- */

/* The carrier's Doppler shift predicted for now from the satellite's orbit (Hz, as it
 * moves the audio tone; positive while the satellite approaches), told about once a
 * second. With follow 1 the receive follows the changes of the shift from the next
 * block on, counted from the first value told in the receive: it moves the detector,
 * or steps a radio under rig control at a manual rate at the shift's rate, so that
 * the AFC only has to follow what the orbit does not explain. With follow 0 the
 * receive stops following and stays where it is, and a manual rate set for the radio
 * is left as the user set it. Returns 1, or 0 without an engine or
 * for a shift that is no number or beyond 1 MHz. Any thread. */
MORAVEL_API int fnSetDopplerShift(double shiftHz, int follow);

#ifdef __cplusplus
}
#endif

#endif
