#pragma once

#include "moravel.h"

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

// The text font of the page windows, laid out as the stored record: height in points
// as a negative number (-8 = 8 points); width, escapement and orientation are never
// stored and stay 0.
struct TextFontRecord {
    static constexpr int kMaxFaceNameLength = 31;

    int32_t height = -8;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 4;
    uint8_t clipPrecision = 0;
    uint8_t quality = 2;
    uint8_t pitchAndFamily = 0x22;
    QString faceName = QStringLiteral("Courier New");

    // The face field holds 32 bytes with its terminator: longer names are cut.
    void SetFaceName(const QString& name);
};

// Every user setting of the program with its default, and its load from and save to
// the profile store. The names are the ones the rest of the program uses.
struct TelvarSettings {
    // kNetworkAudio and kSdr are kept under keys of their own; the packed value then
    // says kSoundCard.
    enum InputSourceKind { kSoundCard = 0, kWaveFile = 1, kDataFile = 2, kNetworkAudio = 3, kSdr = 4 };

    // RigMode: the rate mode in the low bits, kRigPortBit set while a rig port is chosen.
    static constexpr int kRigPortBit = 0x80;
    static constexpr int kRateModeMask = 0x7F;
    static constexpr int kManualRate = 0;
    static constexpr int kAutomaticRate = 1;
    static constexpr int kManualRateMode = kRigPortBit | kManualRate;
    static constexpr int kAutomaticRateMode = kRigPortBit | kAutomaticRate;

    // "BOOLs", in stored order
    bool LogRaw = false;
    bool RequireGoodCrc = true;
    bool ShowEBlocks = true;
    bool ShowABlocks = true;
    bool ServerEnabled = false;
    bool LogTlm = false;
    bool RecordWave = false;
    bool TimestampWaveName = false;
    bool AutoView = false;
    bool AppendWave = false;

    // "INTs", in stored order
    int InputSource = kSoundCard;
    int ReplayBlock = 0;
    int SelectedTab = 0;
    int ComPort = 0;
    int UpperSideband = 1;
    int CenterFrequency = MV_DEFAULT_RECEIVE_HZ;
    int SerialParams = 0x30001;
    int ReservedInt = 0x7F000001; // kept for the store, used by nothing
    int ServerPort = 1024;
    int RigMode = 0;
    int SoundDevice = -1;
    int ServerDataFormat = 0;
    int StepSize = 10;
    int StartOffset = 0;

    // "Colors": red in the low byte
    int BackColor = 0;
    int TextColor = 0x00FF00;

    TextFontRecord TextFont;

    // The library's detector for receives, under a key of its own
    // ("Settings/Receive/Detector", "Standard" or "Coherent"): a profile without it,
    // or with a word it does not know, loads with the standard detector.
    enum DetectorKind { kStandardDetector = 0, kCoherentDetector = 1 };
    int Detector = kStandardDetector;

    // The telemetry history (a CSV row per good A block), under a key of its own
    // ("Settings/History/LogHistory", 0 or 1): a profile without it loads with it off.
    bool LogHistory = false;

    // "Strings"
    QString RawName = QStringLiteral("No File Selected");
    QString RawPath = QStringLiteral(" ");
    QString WaveName = QStringLiteral("No File Selected");
    QString WavePath = QStringLiteral(" ");
    QString Callsign = QStringLiteral("CallNotSet");
    QString OutWavePath = QStringLiteral(" ");
    QString TelemPath = DefaultTelemPath();
    QString UPString = QStringLiteral("UP");
    QString DNString = QStringLiteral("DN");

    // Rig control through Hamlib instead of a serial port (ComPort 0, RigMode with
    // kRigPortBit): stored under "Settings/Hamlib", beside the lists; a profile
    // without them loads with these defaults.
    bool UseHamlib = false;
    int HamlibModel = kRigctldModel;
    QString HamlibPort = QStringLiteral("localhost:4532");
    int HamlibSerialSpeed = 0; // bit/s; 0 = the model's own
    static constexpr int kRigctldModel = 2;
    static constexpr int kMaxHamlibPortLength = 200;
    // Hamlib's radios resolve steps the serial methods cannot make.
    static constexpr int kMinHamlibStepSize = 1;

    // Beyond the packed values, each under a key of its own: UDP audio, and the
    // channel of a recording that is received (1 = the first).
    QString NetAudioAddress = QStringLiteral("127.0.0.1");
    int NetAudioPort = MV_UDP_DEFAULT_PORT;
    int NetAudioRate = 48000;
    int NetAudioChannels = 1;
    int WaveChannel = 1;

    // The block server beside its three original formats, each under a key of its own:
    // KISS frames (ServerDataFormat kKissServerFormat; the packed value then says 0),
    // and how many clients at once.
    static constexpr int kKissServerFormat = 3;
    static constexpr int kMaxServerClients = 64;
    int ServerClients = 1;

    // Where the station is, for the shared reports and the orbit's look angles, each
    // under a key of its own: degrees as typed ("49.73145", "8.95564W"; negative west
    // and south), empty while not set; metres above the ellipsoid.
    QString StationLatitude;
    QString StationLongitude;
    double StationAltitudeM = 0.0;

    // Sharing good blocks with a telemetry warehouse (SIDS), under keys of their own.
    // The URL may hold a password or token: it is stored as given and shown masked.
    bool ShareTelemetry = false;
    QString SidsUrl;
    int NoradId = 0; // the satellite's catalogue number; none until set

    // The orbit: a TLE file, the satellite in it (name or catalogue number, empty for
    // the file's first), the downlink's nominal frequency and the lowest elevation
    // that counts as a pass. No TLE file: no orbit.
    QString TleFile;
    QString OrbitSatellite;
    double DownlinkHz = 0.0;
    double MinElevationDeg = 0.0;

    // An SDR's IQ samples, under keys of their own: from a SoapySDR device (its
    // arguments, "driver=rtlsdr,serial=..."), an rtl_tcp server ("host:port") or an IQ
    // recording (SigMF, or raw in SdrFormat at SdrRateHz); the frequency the SDR is
    // tuned to (recordings: 0 = the meta file's), where the carrier is expected from
    // it and how far either side it is searched for, the gain (the device's own
    // control with SdrAutoGain), and whether the rate control's correction turns the
    // radio instead of the SDR's tuning.
    enum SdrKind { kSdrDevice = 0, kSdrServer = 1, kSdrFile = 2 };
    int SdrSource = kSdrDevice;
    QString SdrDevice;
    QString SdrServer = QStringLiteral("127.0.0.1:1234");
    QString SdrFile;
    int SdrFormat = MV_IQ_SIGMF;
    double SdrRateHz = MV_IQ_DEFAULT_RATE;
    double SdrCentreHz = 0.0;
    double SdrOffsetHz = 0.0;
    double SdrSearchHz = MV_IQ_DEFAULT_SEARCH_HZ;
    bool SdrAutoGain = true;
    double SdrGainDb = 30.0;
    bool SdrCorrectsRig = false;
    static constexpr double kMaxSdrRateHz = 100e6;
    static constexpr double kMaxSdrFrequencyHz = 1e12;
    static constexpr double kMaxSdrGainDb = 100.0;

    bool IsSdrRecording() const { return InputSource == kSdr && SdrSource == kSdrFile; }
    // A recording (wave file or IQ): received once from its beginning, with progress.
    bool IsRecordingInput() const { return InputSource == kWaveFile || IsSdrRecording(); }
    // The sound card, UDP audio and a live SDR: receiving goes on until stopped, and
    // may be recorded.
    bool IsLiveInput() const
    {
        return InputSource == kSoundCard || InputSource == kNetworkAudio || (InputSource == kSdr && !IsSdrRecording());
    }

    // The user's documents folder with a trailing '/'.
    static QString DefaultTelemPath();

    // The store of this user: an INI file of "Brantwick Software"/"Telvar".
    static std::unique_ptr<QSettings> OpenStore();

    // All or nothing: on any missing, empty or malformed value this is left as it was
    // and the result is false.
    bool Load(QSettings& store);
    // False when the store could not be written.
    bool Save(QSettings& store) const;

    // The corrections applied at start-up to values the program cannot use: the rig
    // control's ranges (steps from 1 Hz with Hamlib), a wave file start offset beyond
    // what the input dialog allows (the library's sample position would overflow), a
    // font height no font has, and UDP audio and SDR settings and a channel the
    // library would refuse.
    void KeepRanges();
    static constexpr int kMaxStartOffsetS = 10000;
    static constexpr int kMaxFontPoints = 512; // the font dialog's largest size
    static constexpr int kMinAudioRate = MV_MIN_SOURCE_RATE;
    static constexpr int kMaxAudioRate = MV_MAX_SOURCE_RATE;
    static constexpr int kMaxAudioChannels = 64;

    // The stored texts of the number lists.
    QString BoolsText() const;
    QString IntsText() const;
    QString ColorsText() const;
    QString RcvText() const;
};

// Reads up to `count` numbers separated by ':' the way C's scanf reads "%i:%i:...":
// each number may be decimal, 0x hexadecimal or 0-prefixed octal, except where
// decimalOnly[i] is set. Stops at the first mismatch; returns how many were read.
// Anything after the last number read is ignored, as scanf does.
int ReadNumberList(const QString& text, int count, int32_t* numbers, const bool* decimalOnly = nullptr);
