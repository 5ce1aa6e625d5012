/*
 * Saves the program's settings to a per-user INI store and reads them back. The older values are
 * packed as colon-separated number lists (switches, integers, colours, font metrics), built by the
 * *Text methods and parsed by ReadNumberList with scanf-like rules. Nine strings sit beside those
 * lists, and newer values each have a key of their own. Load parses everything into a
 * default-constructed copy and assigns it only when every list, the face name and every string are
 * valid; the separate keys fall back to defaults instead of failing. KeepRanges resets
 * out-of-range values on its own, because Load applies no range checks.
 */
#include "TelvarSettings.h"
#include "moravel.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cctype>
#include <cmath>
#include <cstdint>

namespace {

// Keys of the packed lists; each holds numbers joined by ':' and must parse completely, or Load
// fails.
const char* const kBoolsKey = "Settings/BOOLs/BOOLs";
const char* const kIntsKey = "Settings/INTs/INTs";
const char* const kColorsKey = "Settings/Colors/Colors";
const char* const kFaceKey = "Settings/Fonts/TextFont";
const char* const kRcvKey = "Settings/Fonts/Rcv";
// Prefix for the string keys; each StringEntry key is appended to it, giving for example
// "Settings/Strings/Callsign".
const char* const kStringsGroup = "Settings/Strings/";
// Stored as a word rather than a number; Load compares it case-insensitively with the coherent
// text, and any other value means the standard detector.
const char* const kDetectorKey = "Settings/Receive/Detector";
const char* const kCoherentDetectorText = "Coherent";
const char* const kStandardDetectorText = "Standard";
const char* const kUseHamlibKey = "Settings/Hamlib/UseHamlib";
const char* const kHamlibModelKey = "Settings/Hamlib/Model";
const char* const kHamlibPortKey = "Settings/Hamlib/Port";
const char* const kHamlibSpeedKey = "Settings/Hamlib/SerialSpeed";
const char* const kLogHistoryKey = "Settings/History/LogHistory";

// Beyond the packed values; an older profile has none of them.
const char* const kNetworkSelectedKey = "Settings/NetworkAudio/Selected";
// Each key below is read with a default when missing or malformed, so an older profile without
// them still loads.
const char* const kNetworkAddressKey = "Settings/NetworkAudio/Address";
const char* const kNetworkPortKey = "Settings/NetworkAudio/Port";
const char* const kNetworkRateKey = "Settings/NetworkAudio/SampleRate";
const char* const kNetworkChannelsKey = "Settings/NetworkAudio/Channels";
const char* const kWaveChannelKey = "Settings/WaveFile/Channel";
const char* const kServerKissKey = "Settings/Server/Kiss";
const char* const kServerClientsKey = "Settings/Server/Clients";
const char* const kStationLatitudeKey = "Settings/Station/Latitude";
const char* const kStationLongitudeKey = "Settings/Station/Longitude";
const char* const kStationAltitudeKey = "Settings/Station/AltitudeM";
const char* const kShareKey = "Settings/Sharing/Enabled";
const char* const kSidsUrlKey = "Settings/Sharing/Url";
const char* const kNoradIdKey = "Settings/Sharing/NoradId";
const char* const kTleFileKey = "Settings/Orbit/TleFile";
const char* const kOrbitSatelliteKey = "Settings/Orbit/Satellite";
const char* const kDownlinkKey = "Settings/Orbit/DownlinkHz";
const char* const kMinElevationKey = "Settings/Orbit/MinElevationDeg";
const char* const kSdrSelectedKey = "Settings/Sdr/Selected";
const char* const kSdrSourceKey = "Settings/Sdr/Source";
const char* const kSdrDeviceKey = "Settings/Sdr/Device";
const char* const kSdrServerKey = "Settings/Sdr/Server";
const char* const kSdrFileKey = "Settings/Sdr/File";
const char* const kSdrFormatKey = "Settings/Sdr/Format";
const char* const kSdrRateKey = "Settings/Sdr/SampleRate";
const char* const kSdrCentreKey = "Settings/Sdr/CentreHz";
const char* const kSdrOffsetKey = "Settings/Sdr/OffsetHz";
const char* const kSdrSearchKey = "Settings/Sdr/SearchHz";
const char* const kSdrAutoGainKey = "Settings/Sdr/AutomaticGain";
const char* const kSdrGainKey = "Settings/Sdr/GainDb";
const char* const kSdrCorrectsRigKey = "Settings/Sdr/CorrectsRig";

// These counts size the field tables and the read buffers. A table given fewer initializers than
// its count gets null entries, which Load and the *Text methods treat as reserved positions.
constexpr int kBoolCount = 11;
constexpr int kIntCount = 15;
constexpr int kColorCount = 2;
constexpr int kRcvCount = 10;

// The stored order of the switches and integers; nullptr marks a reserved position,
// written as 0 and ignored when read.
bool TelvarSettings::*const kBoolFields[kBoolCount] = {
    &TelvarSettings::LogRaw,      &TelvarSettings::RequireGoodCrc,    &TelvarSettings::ShowEBlocks,
    &TelvarSettings::ShowABlocks, &TelvarSettings::ServerEnabled,     &TelvarSettings::LogTlm,
    &TelvarSettings::RecordWave,  &TelvarSettings::TimestampWaveName, nullptr,
    &TelvarSettings::AutoView,    &TelvarSettings::AppendWave,
};
// Position i here is element i of the stored "INTs" list; IntsText overwrites elements 0 and 11 by
// index, so reordering this table changes what those overrides hit.
int TelvarSettings::*const kIntFields[kIntCount] = {
    &TelvarSettings::InputSource,  &TelvarSettings::ReplayBlock,   &TelvarSettings::SelectedTab,
    &TelvarSettings::ComPort,      &TelvarSettings::UpperSideband, &TelvarSettings::CenterFrequency,
    &TelvarSettings::SerialParams, &TelvarSettings::ReservedInt,   &TelvarSettings::ServerPort,
    &TelvarSettings::RigMode,      &TelvarSettings::SoundDevice,   &TelvarSettings::ServerDataFormat,
    &TelvarSettings::StepSize,     &TelvarSettings::StartOffset,   nullptr,
};

// The nine strings in stored order, with their defaults.
struct StringEntry {
    // Name under kStringsGroup, without the group prefix.
    const char* key;
    // Member the text is loaded into and saved from; its value in a default-constructed
    // TelvarSettings serves as the default.
    QString TelvarSettings::*field;
};
// Load and Save both walk this table in order. Load stops at the first stored value that comes
// back empty.
const StringEntry kStrings[] = {
    {"RawName", &TelvarSettings::RawName},     {"RawPath", &TelvarSettings::RawPath},
    {"WaveName", &TelvarSettings::WaveName},   {"WavePath", &TelvarSettings::WavePath},
    {"Callsign", &TelvarSettings::Callsign},   {"OutWavePath", &TelvarSettings::OutWavePath},
    {"TelemPath", &TelvarSettings::TelemPath}, {"UPString", &TelvarSettings::UPString},
    {"DNString", &TelvarSettings::DNString},
};

// A value as text; the INI reader splits unquoted commas into a list, which is joined
// back so that the text stays as it was written.
QString ReadText(QSettings& store, const QString& key, const QString& fallback = QString())
{
    // Passing the fallback through QSettings means a missing key yields the fallback, while a key
    // stored as empty text yields empty text.
    const QVariant value = store.value(key, fallback);
    // Example: a stored 1,2 comes back as the list {"1","2"} and is returned as "1,2".
    if (value.metaType().id() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Joins the numbers in decimal with ':' between them; {0, 255} gives "0:255", and a count of 0
// gives an empty text.
QString JoinNumbers(const int32_t* numbers, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += QLatin1Char(':');
        text += QString::number(numbers[i]);
    }
    return text;
}

// One number of its own, the default when it is missing or malformed.
int ReadInt(QSettings& store, const char* key, int fallback)
{
    // A missing key gives empty text, which ReadNumberList reads as 0 numbers, so the fallback is
    // returned. A malformed text such as "abc" gives the fallback the same way. Text after the
    // first number is ignored, so "5xyz" gives 5.
    int32_t number = 0;
    return ReadNumberList(ReadText(store, QLatin1String(key)), 1, &number) == 1 ? number : fallback;
}

double ReadDouble(QSettings& store, const char* key, double fallback)
{
    bool ok = false;
    const double number = ReadText(store, QLatin1String(key)).toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

bool ReadList(QSettings& store, const char* key, int count, int32_t* numbers, const bool* decimalOnly = nullptr)
{
    // Empty text fails at once, before any parsing; the result is true only when all `count`
    // numbers were read.
    const QString text = ReadText(store, QLatin1String(key));
    return !text.isEmpty() && ReadNumberList(text, count, numbers, decimalOnly) == count;
}

// One number as scanf's %i (or %d) reads it; false when no digit is there.
bool ReadNumber(const char*& p, bool decimalOnly, int32_t* value)
{
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Leading whitespace is skipped and one sign is allowed, so " -12" reads as -12.
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int base = 10;
    // With decimalOnly, "08" reads as 8. Without it, a leading 0 selects octal, so "08" reads 0
    // and stops at '8', and "010" reads 8.
    if (!decimalOnly && p[0] == '0') {
        // "0x" selects hex only when a hex digit follows. In "0xg" the base stays 8, the '0' is
        // read, and parsing stops at 'x'.
        if ((p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    uint64_t magnitude = 0;
    bool any = false;
    // Letters a–f are taken as digits and then rejected by the base check, so in base 10 a 'c'
    // ends the number just as a ':' does.
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        if (digit >= base) break;
        // saturate rather than wrap, like the C library's conversion
        magnitude = magnitude > (UINT64_MAX >> 4) ? UINT64_MAX : magnitude * base + digit;
        any = true;
    }
    // No digit after the sign and prefix means nothing was read, for example "-" or ":".
    if (!any) return false;
    // Negation wraps in unsigned arithmetic, and the value keeps only the low 32 bits: "-1" and
    // "0xFFFFFFFF" both give -1, and "4294967296" gives 0.
    const uint64_t bits = negative ? (0 - magnitude) : magnitude;
    *value = static_cast<int32_t>(static_cast<uint32_t>(bits));
    return true;
}

} // namespace

int ReadNumberList(const QString& text, int count, int32_t* numbers, const bool* decimalOnly)
{
    // Parsing works on a NUL-terminated UTF-8 copy, so at the end of the text the loops stop at a
    // zero byte.
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    for (int i = 0; i < count; ++i) {
        // The separator must directly follow the previous number: "1: 2" reads two numbers, but "1
        // :2" stops after one. The return value is the count read before the mismatch.
        if (i > 0 && *p++ != ':') return i;
        if (!ReadNumber(p, decimalOnly && decimalOnly[i], &numbers[i])) return i;
    }
    return count;
}

void TextFontRecord::SetFaceName(const QString& name)
{
    // The cut is counted in UTF-16 code units, at most 31. A 40-unit name keeps its first 31
    // units.
    int length = qMin<int>(name.size(), kMaxFaceNameLength);
    // never keep half of a surrogate pair
    if (length < name.size() && length > 0 && name.at(length - 1).isHighSurrogate()) --length;
    faceName = name.left(length);
}

QString TelvarSettings::DefaultTelemPath()
{
    // Falls back to the home folder when the platform reports no documents location, so the result
    // is never empty.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

std::unique_ptr<QSettings> TelvarSettings::OpenStore()
{
    // INI format in user scope keeps the file format the same on every platform; the organisation
    // and application names decide the file's location.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brantwick Software"),
                                       QStringLiteral("Telvar"));
}

QString TelvarSettings::BoolsText() const
{
    int32_t bools[kBoolCount];
    // Each switch is written as 0 or 1, and reserved positions as 0. With the defaults this gives
    // "0:1:1:1:0:0:0:0:0:0:0".
    for (int i = 0; i < kBoolCount; ++i) bools[i] = kBoolFields[i] ? this->*kBoolFields[i] : 0;
    return JoinNumbers(bools, kBoolCount);
}

QString TelvarSettings::IntsText() const
{
    int32_t ints[kIntCount];
    for (int i = 0; i < kIntCount; ++i) ints[i] = kIntFields[i] ? this->*kIntFields[i] : 0;
    // the packed value keeps the sources an older program knows
    if (InputSource == kNetworkAudio || InputSource == kSdr) ints[0] = kSoundCard;
    // Element 11 is ServerDataFormat; Load restores kKissServerFormat from the Kiss key.
    if (ServerDataFormat == kKissServerFormat) ints[11] = 0;
    return JoinNumbers(ints, kIntCount);
}

QString TelvarSettings::ColorsText() const
{
    const int32_t colors[kColorCount] = {BackColor, TextColor};
    return JoinNumbers(colors, kColorCount);
}

QString TelvarSettings::RcvText() const
{
    const TextFontRecord& f = TextFont;
    // The stored order differs from the field order of TextFontRecord, and Load reads r[] in this
    // same order. With the defaults the text is "0:-8:4:0:2:0:0:0:0:34".
    const int32_t rcv[kRcvCount] = {f.weight, f.height,    f.outPrecision, f.clipPrecision, f.quality,
                                    f.italic, f.underline, f.strikeOut,    f.charSet,       f.pitchAndFamily};
    return JoinNumbers(rcv, kRcvCount);
}

bool TelvarSettings::Load(QSettings& store)
{
    // Starts from defaults, so fields that no key sets keep their default values. *this changes
    // only when every required value parses.
    TelvarSettings loaded;

    int32_t b[kBoolCount];
    if (!ReadList(store, kBoolsKey, kBoolCount, b)) return false;
    for (int i = 0; i < kBoolCount; ++i) {
        // Any nonzero value is true; values at reserved positions are read but discarded.
        if (kBoolFields[i]) loaded.*kBoolFields[i] = b[i] != 0;
    }

    int32_t n[kIntCount];
    if (!ReadList(store, kIntsKey, kIntCount, n)) return false;
    for (int i = 0; i < kIntCount; ++i) {
        if (kIntFields[i]) loaded.*kIntFields[i] = n[i];
    }

    int32_t c[kColorCount];
    if (!ReadList(store, kColorsKey, kColorCount, c)) return false;
    loaded.BackColor = c[0];
    loaded.TextColor = c[1];

    const QString face = ReadText(store, QLatin1String(kFaceKey));
    // An empty face fails the load. A long face is cut to the record's limit rather than rejected.
    if (face.isEmpty()) return false;
    TextFontRecord font;
    font.SetFaceName(face);

    int32_t r[kRcvCount];
    // Only outPrecision is read as decimal; the remaining elements are zero-initialized to false
    // and accept %i forms.
    const bool decimalOnly[kRcvCount] = {false, false, true};
    if (!ReadList(store, kRcvKey, kRcvCount, r, decimalOnly)) return false;
    font.weight = r[0];
    font.height = r[1];
    // Each byte field keeps only the low 8 bits of its number, so 300 becomes 44 and -1 becomes
    // 255.
    font.outPrecision = static_cast<uint8_t>(r[2]);
    font.clipPrecision = static_cast<uint8_t>(r[3]);
    font.quality = static_cast<uint8_t>(r[4]);
    font.italic = static_cast<uint8_t>(r[5]);
    font.underline = static_cast<uint8_t>(r[6]);
    font.strikeOut = static_cast<uint8_t>(r[7]);
    font.charSet = static_cast<uint8_t>(r[8]);
    font.pitchAndFamily = static_cast<uint8_t>(r[9]);
    loaded.TextFont = font;

    const TelvarSettings defaults;
    for (const StringEntry& entry : kStrings) {
        const QString text =
            ReadText(store, QLatin1String(kStringsGroup) + QLatin1String(entry.key), defaults.*entry.field);
        // A missing key yields the non-empty default, so only a value stored as empty text fails
        // the load.
        if (text.isEmpty()) return false;
        loaded.*entry.field = text;
    }

    const bool coherent = ReadText(store, QLatin1String(kDetectorKey))
                              .compare(QLatin1String(kCoherentDetectorText), Qt::CaseInsensitive) == 0;
    loaded.Detector = coherent ? kCoherentDetector : kStandardDetector;
    // Beside the lists: an older profile has none of them, so none fails the load.
    loaded.UseHamlib = ReadInt(store, kUseHamlibKey, defaults.UseHamlib) != 0;
    loaded.HamlibModel = ReadInt(store, kHamlibModelKey, defaults.HamlibModel);
    loaded.HamlibPort = ReadText(store, QLatin1String(kHamlibPortKey), defaults.HamlibPort);
    loaded.HamlibSerialSpeed = ReadInt(store, kHamlibSpeedKey, defaults.HamlibSerialSpeed);
    loaded.LogHistory = ReadInt(store, kLogHistoryKey, defaults.LogHistory) != 0;
    // The packed value must say kSoundCard for this override to apply. Network audio is checked
    // before SDR, so if both flags are set, network audio wins.
    if (loaded.InputSource == kSoundCard && ReadInt(store, kNetworkSelectedKey, 0) != 0) {
        loaded.InputSource = kNetworkAudio;
    }
    // Surrounding spaces are trimmed. An empty address is not replaced here; KeepRanges does that.
    loaded.NetAudioAddress = ReadText(store, QLatin1String(kNetworkAddressKey), defaults.NetAudioAddress).trimmed();
    loaded.NetAudioPort = ReadInt(store, kNetworkPortKey, defaults.NetAudioPort);
    loaded.NetAudioRate = ReadInt(store, kNetworkRateKey, defaults.NetAudioRate);
    loaded.NetAudioChannels = ReadInt(store, kNetworkChannelsKey, defaults.NetAudioChannels);
    loaded.WaveChannel = ReadInt(store, kWaveChannelKey, defaults.WaveChannel);
    // A nonzero flag overrides the 0 that IntsText packed for KISS. A zero flag leaves the packed
    // format unchanged.
    if (ReadInt(store, kServerKissKey, 0) != 0) loaded.ServerDataFormat = kKissServerFormat;
    loaded.ServerClients = ReadInt(store, kServerClientsKey, defaults.ServerClients);
    // No fallback, so a missing latitude or longitude loads as empty text, meaning not set.
    loaded.StationLatitude = ReadText(store, QLatin1String(kStationLatitudeKey)).trimmed();
    loaded.StationLongitude = ReadText(store, QLatin1String(kStationLongitudeKey)).trimmed();
    loaded.StationAltitudeM = ReadDouble(store, kStationAltitudeKey, defaults.StationAltitudeM);
    loaded.ShareTelemetry = ReadInt(store, kShareKey, defaults.ShareTelemetry) != 0;
    loaded.SidsUrl = ReadText(store, QLatin1String(kSidsUrlKey)).trimmed();
    loaded.NoradId = ReadInt(store, kNoradIdKey, defaults.NoradId);
    loaded.TleFile = ReadText(store, QLatin1String(kTleFileKey));
    loaded.OrbitSatellite = ReadText(store, QLatin1String(kOrbitSatelliteKey)).trimmed();
    loaded.DownlinkHz = ReadDouble(store, kDownlinkKey, defaults.DownlinkHz);
    loaded.MinElevationDeg = ReadDouble(store, kMinElevationKey, defaults.MinElevationDeg);
    if (loaded.InputSource == kSoundCard && ReadInt(store, kSdrSelectedKey, 0) != 0) loaded.InputSource = kSdr;
    loaded.SdrSource = ReadInt(store, kSdrSourceKey, defaults.SdrSource);
    loaded.SdrDevice = ReadText(store, QLatin1String(kSdrDeviceKey)).trimmed();
    loaded.SdrServer = ReadText(store, QLatin1String(kSdrServerKey), defaults.SdrServer).trimmed();
    loaded.SdrFile = ReadText(store, QLatin1String(kSdrFileKey));
    loaded.SdrFormat = ReadInt(store, kSdrFormatKey, defaults.SdrFormat);
    loaded.SdrRateHz = ReadDouble(store, kSdrRateKey, defaults.SdrRateHz);
    loaded.SdrCentreHz = ReadDouble(store, kSdrCentreKey, defaults.SdrCentreHz);
    loaded.SdrOffsetHz = ReadDouble(store, kSdrOffsetKey, defaults.SdrOffsetHz);
    loaded.SdrSearchHz = ReadDouble(store, kSdrSearchKey, defaults.SdrSearchHz);
    loaded.SdrAutoGain = ReadInt(store, kSdrAutoGainKey, defaults.SdrAutoGain) != 0;
    loaded.SdrGainDb = ReadDouble(store, kSdrGainKey, defaults.SdrGainDb);
    loaded.SdrCorrectsRig = ReadInt(store, kSdrCorrectsRigKey, defaults.SdrCorrectsRig) != 0;

    *this = loaded;
    return true;
}

bool TelvarSettings::Save(QSettings& store) const
{
    // A read-only store is rejected before any key is written.
    if (!store.isWritable()) return false;
    store.setValue(QLatin1String(kBoolsKey), BoolsText());
    store.setValue(QLatin1String(kIntsKey), IntsText());
    store.setValue(QLatin1String(kColorsKey), ColorsText());
    const TelvarSettings defaults;
    store.setValue(QLatin1String(kFaceKey),
                   TextFont.faceName.isEmpty() ? defaults.TextFont.faceName : TextFont.faceName);
    store.setValue(QLatin1String(kRcvKey), RcvText());
    for (const StringEntry& entry : kStrings) {
        // An empty text would fail the next load and cost the user every other
        // setting, so an emptied value (a data file found too short, a cleared call
        // sign) is stored as its default.
        const QString& text = this->*entry.field;
        store.setValue(QLatin1String(kStringsGroup) + QLatin1String(entry.key),
                       text.isEmpty() ? defaults.*entry.field : text);
    }
    store.setValue(QLatin1String(kDetectorKey),
                   QLatin1String(Detector == kCoherentDetector ? kCoherentDetectorText : kStandardDetectorText));
    store.setValue(QLatin1String(kUseHamlibKey), UseHamlib ? 1 : 0);
    store.setValue(QLatin1String(kHamlibModelKey), HamlibModel);
    store.setValue(QLatin1String(kHamlibPortKey), HamlibPort);
    store.setValue(QLatin1String(kHamlibSpeedKey), HamlibSerialSpeed);
    store.setValue(QLatin1String(kLogHistoryKey), LogHistory ? 1 : 0);
    // Together with the soundcard value IntsText packed, this flag is how Load recovers
    // kNetworkAudio.
    store.setValue(QLatin1String(kNetworkSelectedKey), InputSource == kNetworkAudio ? 1 : 0);
    store.setValue(QLatin1String(kNetworkAddressKey), NetAudioAddress);
    store.setValue(QLatin1String(kNetworkPortKey), NetAudioPort);
    store.setValue(QLatin1String(kNetworkRateKey), NetAudioRate);
    store.setValue(QLatin1String(kNetworkChannelsKey), NetAudioChannels);
    store.setValue(QLatin1String(kWaveChannelKey), WaveChannel);
    store.setValue(QLatin1String(kServerKissKey), ServerDataFormat == kKissServerFormat ? 1 : 0);
    store.setValue(QLatin1String(kServerClientsKey), ServerClients);
    store.setValue(QLatin1String(kStationLatitudeKey), StationLatitude);
    store.setValue(QLatin1String(kStationLongitudeKey), StationLongitude);
    // Ten significant digits keep fractional metres and degrees, for example 123.456 stays
    // "123.456".
    store.setValue(QLatin1String(kStationAltitudeKey), QString::number(StationAltitudeM, 'g', 10));
    store.setValue(QLatin1String(kShareKey), ShareTelemetry ? 1 : 0);
    store.setValue(QLatin1String(kSidsUrlKey), SidsUrl);
    store.setValue(QLatin1String(kNoradIdKey), NoradId);
    store.setValue(QLatin1String(kTleFileKey), TleFile);
    store.setValue(QLatin1String(kOrbitSatelliteKey), OrbitSatellite);
    // Frequencies are stored as whole hertz. 'f' with 0 decimals rounds 145800000.6 to
    // "145800001".
    store.setValue(QLatin1String(kDownlinkKey), QString::number(DownlinkHz, 'f', 0));
    store.setValue(QLatin1String(kMinElevationKey), QString::number(MinElevationDeg, 'g', 10));
    store.setValue(QLatin1String(kSdrSelectedKey), InputSource == kSdr ? 1 : 0);
    store.setValue(QLatin1String(kSdrSourceKey), SdrSource);
    store.setValue(QLatin1String(kSdrDeviceKey), SdrDevice);
    store.setValue(QLatin1String(kSdrServerKey), SdrServer);
    store.setValue(QLatin1String(kSdrFileKey), SdrFile);
    store.setValue(QLatin1String(kSdrFormatKey), SdrFormat);
    store.setValue(QLatin1String(kSdrRateKey), QString::number(SdrRateHz, 'f', 0));
    store.setValue(QLatin1String(kSdrCentreKey), QString::number(SdrCentreHz, 'f', 0));
    store.setValue(QLatin1String(kSdrOffsetKey), QString::number(SdrOffsetHz, 'f', 0));
    store.setValue(QLatin1String(kSdrSearchKey), QString::number(SdrSearchHz, 'f', 0));
    store.setValue(QLatin1String(kSdrAutoGainKey), SdrAutoGain ? 1 : 0);
    store.setValue(QLatin1String(kSdrGainKey), QString::number(SdrGainDb, 'g', 10));
    store.setValue(QLatin1String(kSdrCorrectsRigKey), SdrCorrectsRig ? 1 : 0);
    // setValue may only buffer the changes. sync writes the file, and status then reports any
    // access or format error from that write.
    store.sync();
    return store.status() == QSettings::NoError;
}

void TelvarSettings::KeepRanges()
{
    // Each rule below leaves a valid value unchanged and replaces an invalid one with a fixed
    // value or the default.
    if (RigMode < 0 || RigMode > 255) RigMode = 0;
    if (CenterFrequency < 800 || CenterFrequency > 2500) CenterFrequency = MV_DEFAULT_RECEIVE_HZ;
    // The lower bound depends on UseHamlib: a step of 5 is kept with Hamlib but reset to 10
    // without it. Any step above 100 is reset too.
    if (StepSize < (UseHamlib ? kMinHamlibStepSize : 10) || StepSize > 100) StepSize = 10;
    const TelvarSettings defaults;
    if (HamlibModel < 1) HamlibModel = defaults.HamlibModel;
    // The limit counts UTF-8 bytes, not characters, so a port text with multibyte characters
    // reaches it sooner.
    if (HamlibPort.toUtf8().size() > kMaxHamlibPortLength) HamlibPort = defaults.HamlibPort;
    if (HamlibSerialSpeed < 0) HamlibSerialSpeed = 0;
    if (StartOffset < 0 || StartOffset > kMaxStartOffsetS) StartOffset = 0;
    // Heights are negative points, so both signs up to 512 are allowed; anything else returns to
    // the record's default of -8.
    if (TextFont.height < -kMaxFontPoints || TextFont.height > kMaxFontPoints)
        TextFont.height = TextFontRecord().height;
    if (NetAudioAddress.isEmpty()) NetAudioAddress = defaults.NetAudioAddress;
    if (NetAudioPort < 1 || NetAudioPort > 65535) NetAudioPort = defaults.NetAudioPort;
    if (NetAudioRate < kMinAudioRate || NetAudioRate > kMaxAudioRate) NetAudioRate = defaults.NetAudioRate;
    if (NetAudioChannels < 1 || NetAudioChannels > kMaxAudioChannels) NetAudioChannels = defaults.NetAudioChannels;
    if (WaveChannel < 1 || WaveChannel > kMaxAudioChannels) WaveChannel = defaults.WaveChannel;
    if (ServerDataFormat < 0 || ServerDataFormat > kKissServerFormat) ServerDataFormat = defaults.ServerDataFormat;
    if (ServerClients < 1 || ServerClients > kMaxServerClients) ServerClients = defaults.ServerClients;
    if (NoradId < 0) NoradId = defaults.NoradId;
    if (DownlinkHz < 0) DownlinkHz = defaults.DownlinkHz;
    if (MinElevationDeg < -5.0 || MinElevationDeg > 90.0) MinElevationDeg = defaults.MinElevationDeg;
    if (SdrSource < kSdrDevice || SdrSource > kSdrFile) SdrSource = defaults.SdrSource;
    if (SdrFormat < MV_IQ_SIGMF || SdrFormat > MV_IQ_CF32) SdrFormat = defaults.SdrFormat;
    // The rate is settled before the offset and search checks below, because both compare against
    // half of it.
    if (SdrRateHz < MV_SAMPLE_RATE || SdrRateHz > kMaxSdrRateHz) SdrRateHz = defaults.SdrRateHz;
    if (SdrCentreHz < 0 || SdrCentreHz > kMaxSdrFrequencyHz) SdrCentreHz = defaults.SdrCentreHz;
    // Example: at 2,048,000 Hz the offset must stay strictly under 1,024,000 Hz in either
    // direction, or it returns to its default.
    if (std::fabs(SdrOffsetHz) >= SdrRateHz / 2) SdrOffsetHz = defaults.SdrOffsetHz;
    // The search span must be below half the rate, like the offset, and may not be negative.
    if (SdrSearchHz < 0 || SdrSearchHz >= SdrRateHz / 2) SdrSearchHz = defaults.SdrSearchHz;
    if (SdrGainDb < 0 || SdrGainDb > kMaxSdrGainDb) SdrGainDb = defaults.SdrGainDb;
}
