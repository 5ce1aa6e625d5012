#include "CoreTestSupport.h"
#include "TelvarDoc.h"
#include "TelvarSettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace coretest;
using testsupport::TempDir;

namespace {

const char kDefaultBools[] = "0:1:1:1:0:0:0:0:0:0:0";
const char kDefaultInts[] = "0:0:0:0:1:1600:196609:2130706433:1024:0:-1:0:10:0:0";

QString Text(QSettings& store, const char* key) { return store.value(QLatin1String(key)).toString(); }

// A store holding a complete set of values, none of them the default.
void WriteCustomStore(QSettings& store)
{
    store.setValue("Settings/History/LogHistory", "1");
    store.setValue("Settings/BOOLs/BOOLs", "1:0:0:0:1:1:1:1:0:1:1");
    store.setValue("Settings/INTs/INTs", "2:7:3:4:0:1200:262402:5:5000:129:2:1:50:30:0");
    store.setValue("Settings/Colors/Colors", "255:16777215");
    store.setValue("Settings/Fonts/TextFont", "DejaVu Sans Mono");
    store.setValue("Settings/Fonts/Rcv", "700:-12:3:1:1:1:1:1:2:49");
    store.setValue("Settings/Strings/RawName", "a.raw");
    store.setValue("Settings/Strings/RawPath", "/nowhere/a.raw");
    store.setValue("Settings/Strings/WaveName", "b.wav");
    store.setValue("Settings/Strings/WavePath", "/nowhere/b.wav");
    store.setValue("Settings/Strings/Callsign", "G4XYZ");
    store.setValue("Settings/Strings/OutWavePath", "/nowhere/rec.wav");
    store.setValue("Settings/Strings/TelemPath", "/nowhere/logs/");
    store.setValue("Settings/Strings/UPString", "U,1");
    store.setValue("Settings/Strings/DNString", "D 2");
    store.setValue("Settings/Receive/Detector", "Coherent");
}

// The packed values with the sound card as the input, as an older program reads them.
constexpr char kOlderInts[] = "0:7:3:4:0:1200:262402:5:5000:129:2:1:50:30:0";

// The complete store with no network, server or SDR keys and the sound card chosen in
// the packed values.
void WriteOlderProfile(QSettings& store)
{
    WriteCustomStore(store);
    store.setValue("Settings/INTs/INTs", kOlderInts);
}

void ExpectDefaults(const TelvarSettings& s)
{
    const TelvarSettings d;
    EXPECT_FALSE(s.LogHistory);
    EXPECT_EQ(s.BoolsText(), kDefaultBools);
    EXPECT_EQ(s.IntsText(), kDefaultInts);
    EXPECT_EQ(s.ColorsText(), "0:65280");
    EXPECT_EQ(s.RcvText(), "0:-8:4:0:2:0:0:0:0:34");
    EXPECT_EQ(s.TextFont.faceName, "Courier New");
    EXPECT_EQ(s.Callsign, "CallNotSet");
    EXPECT_EQ(s.TelemPath, d.TelemPath);
    EXPECT_EQ(s.Detector, TelvarSettings::kStandardDetector);
}

} // namespace

TEST(Settings, FirstStartWithAnEmptyStoreSavesTheDefaultTexts)
{
    TempDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.Path()));
    auto store = TelvarSettings::OpenStore();
    ASSERT_TRUE(store->fileName().endsWith("/Brantwick Software/Telvar.ini")) << qPrintable(store->fileName());

    CTelvarDoc doc;
    doc.OnNewDocument(*store);
    ExpectDefaults(doc.Settings());
    EXPECT_TRUE(doc.Settings().TelemPath.endsWith('/'));
    EXPECT_TRUE(
        doc.Settings().TelemPath.startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    ASSERT_TRUE(doc.OnCloseDocument(*store));
    store.reset();

    QSettings saved(QString::fromStdString(dir.File("Brantwick Software/Telvar.ini")), QSettings::IniFormat);
    EXPECT_EQ(Text(saved, "Settings/BOOLs/BOOLs"), kDefaultBools);
    EXPECT_EQ(Text(saved, "Settings/INTs/INTs"), kDefaultInts);
    EXPECT_EQ(Text(saved, "Settings/Colors/Colors"), "0:65280");
    EXPECT_EQ(Text(saved, "Settings/Fonts/TextFont"), "Courier New");
    EXPECT_EQ(Text(saved, "Settings/Fonts/Rcv"), "0:-8:4:0:2:0:0:0:0:34");
    const std::pair<const char*, const char*> strings[] = {{"RawName", "No File Selected"},
                                                           {"RawPath", " "},
                                                           {"WaveName", "No File Selected"},
                                                           {"WavePath", " "},
                                                           {"Callsign", "CallNotSet"},
                                                           {"OutWavePath", " "},
                                                           {"UPString", "UP"},
                                                           {"DNString", "DN"}};
    for (const auto& [key, text] : strings)
        EXPECT_EQ(Text(saved, (std::string("Settings/Strings/") + key).c_str()), text) << key;
    EXPECT_EQ(Text(saved, "Settings/Strings/TelemPath"), TelvarSettings::DefaultTelemPath());
}

TEST(Settings, EveryStoredValueSurvivesALoadAndASave)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("t.ini"));
    {
        QSettings store(file, QSettings::IniFormat);
        WriteCustomStore(store);
    }
    QSettings store(file, QSettings::IniFormat);
    TelvarSettings s;
    ASSERT_TRUE(s.Load(store));
    EXPECT_TRUE(s.LogRaw);
    EXPECT_FALSE(s.RequireGoodCrc);
    EXPECT_EQ(s.ServerPort, 5000);
    EXPECT_EQ(s.RigMode, 129);
    EXPECT_EQ(s.SoundDevice, 2);
    EXPECT_EQ(s.TextFont.height, -12);
    EXPECT_EQ(s.TextFont.pitchAndFamily, 49);
    EXPECT_EQ(s.UPString, "U,1") << "a comma is part of the text";
    EXPECT_EQ(s.Detector, TelvarSettings::kCoherentDetector);
    EXPECT_TRUE(s.LogHistory);

    TempDir other;
    QSettings copy(QString::fromStdString(other.File("t.ini")), QSettings::IniFormat);
    ASSERT_TRUE(s.Save(copy));
    for (const QString& key : store.allKeys())
        EXPECT_EQ(copy.value(key).toString(), store.value(key).toString()) << qPrintable(key);
}

TEST(Settings, AnyMissingEmptyOrMalformedValueGivesEveryDefault)
{
    struct Case {
        const char* key;
        const char* text; // nullptr: the value is missing
    } cases[] = {
        {"Settings/INTs/INTs", "2:7:3:4:0:1200:262402:5:5000:129:2:1:50:30"}, // 14 numbers
        {"Settings/BOOLs/BOOLs", "1:0:0:0:1:1:1:1:0:1"},
        {"Settings/BOOLs/BOOLs", nullptr},
        {"Settings/Colors/Colors", "255"},
        {"Settings/Colors/Colors", "255;0"},
        {"Settings/Fonts/TextFont", ""},
        {"Settings/Fonts/Rcv", "700:-12:0x3:1:1:1:1:1:2:49"}, // its third number is decimal only
        {"Settings/Strings/OutWavePath", ""},
        {"Settings/Strings/DNString", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        if (c.text) store.setValue(c.key, c.text);
        else store.remove(c.key);

        CTelvarDoc doc;
        doc.OnNewDocument(store);
        SCOPED_TRACE(std::string(c.key) + " = " + (c.text ? c.text : "(missing)"));
        ExpectDefaults(doc.Settings());
    }
}

TEST(Settings, MissingStringsTakeTheirDefaults)
{
    TempDir dir;
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    WriteCustomStore(store);
    store.remove("Settings/Strings/Callsign");
    TelvarSettings s;
    ASSERT_TRUE(s.Load(store));
    EXPECT_EQ(s.Callsign, "CallNotSet");
    EXPECT_TRUE(s.LogRaw);
}

// The detector came after the stored lists: a profile without its key, or with a
// word it does not know, is no reason to lose the other settings.
TEST(Settings, TheDetectorHasAKeyOfItsOwnThatOlderProfilesLack)
{
    struct Case {
        const char* text; // nullptr: the key is missing
        int detector;
    } cases[] = {
        {nullptr, TelvarSettings::kStandardDetector},    {"Standard", TelvarSettings::kStandardDetector},
        {"Coherent", TelvarSettings::kCoherentDetector}, {"coherent", TelvarSettings::kCoherentDetector},
        {"Quantum", TelvarSettings::kStandardDetector},  {"", TelvarSettings::kStandardDetector},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        if (c.text) store.setValue("Settings/Receive/Detector", c.text);
        else store.remove("Settings/Receive/Detector");
        TelvarSettings s;
        ASSERT_TRUE(s.Load(store));
        EXPECT_EQ(s.Detector, c.detector);
        EXPECT_EQ(s.Callsign, "G4XYZ") << "the other settings loaded";

        ASSERT_TRUE(s.Save(store));
        EXPECT_EQ(Text(store, "Settings/Receive/Detector"),
                  c.detector == TelvarSettings::kCoherentDetector ? "Coherent" : "Standard");
    }
}

// The history switch came after the stored lists: a profile without it, or with a value
// it does not know, loads with the history off and keeps every other setting.
TEST(Settings, TheHistorySwitchHasAKeyOfItsOwnThatOlderProfilesLack)
{
    const std::pair<const char*, bool> cases[] = {
        {nullptr, false}, {"0", false}, {"1", true}, {"yes", false}, {"", false},
    };
    for (const auto& [text, on] : cases) {
        SCOPED_TRACE(text ? text : "(missing)");
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        if (text) store.setValue("Settings/History/LogHistory", text);
        else store.remove("Settings/History/LogHistory");
        TelvarSettings s;
        ASSERT_TRUE(s.Load(store));
        EXPECT_EQ(s.LogHistory, on);
        EXPECT_EQ(s.Callsign, "G4XYZ") << "the other settings loaded";

        ASSERT_TRUE(s.Save(store));
        EXPECT_EQ(Text(store, "Settings/History/LogHistory"), on ? "1" : "0");
    }
}

TEST(Settings, NumbersAreReadWithCBaseDetection)
{
    struct Case {
        const char* ints;
        int serverPort;
    } cases[] = {
        {"0:0:0:0:1:1600:196609:2130706433:0x400:0:-1:0:10:0:0", 1024},
        {"0:0:0:0:1:1600:196609:2130706433:02000:0:-1:0:10:0:0", 1024},
        {"0:0:0:0:1:1600:196609:2130706433: 1024:0:-1:0:10:0:0", 1024},
        {"0:0:0:0:1:1600:196609:2130706433:0X7fF:0:-1:0:10:0:0", 2047},
        {"0:0:0:0:1:1600:196609:2130706433:-0x10:0:-1:0:10:0:0", -16},
    };
    for (const Case& c : cases) {
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        store.setValue("Settings/INTs/INTs", c.ints);
        TelvarSettings s;
        ASSERT_TRUE(s.Load(store)) << c.ints;
        EXPECT_EQ(s.ServerPort, c.serverPort) << c.ints;
    }

    int32_t n[3];
    EXPECT_EQ(ReadNumberList("09:1:2", 3, n), 1) << "9 is no octal digit: the list stops after 0";
    EXPECT_EQ(ReadNumberList("1:2:3:4", 3, n), 3) << "text after the last number is ignored";
    EXPECT_EQ(ReadNumberList("1 :2:3", 3, n), 1);
    EXPECT_EQ(ReadNumberList("0xFFFFFFFF:4294967297:-2147483648", 3, n), 3);
    EXPECT_EQ(n[0], -1);
    EXPECT_EQ(n[1], 1) << "kept to 32 bits";
    EXPECT_EQ(n[2], INT32_MIN);
}

TEST(Settings, StartUpCorrectsTheThreeRigRanges)
{
    struct Case {
        int centre, rigMode, step;
        int wantCentre, wantRigMode, wantStep;
        bool hamlib = false;
    } cases[] = {
        {3000, 300, 5, 1600, 0, 10},         {799, -1, 101, 1600, 0, 10},           {800, 255, 10, 800, 255, 10},
        {2500, 0, 100, 2500, 0, 100},        {1600, 128, 1, 1600, 128, 1, true}, // Hamlib's radios take steps from 1 Hz
        {1600, 128, 0, 1600, 128, 10, true}, {1600, 128, 101, 1600, 128, 10, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        store.setValue("Settings/Hamlib/UseHamlib", c.hamlib ? 1 : 0);
        store.setValue("Settings/INTs/INTs",
                       QString("0:0:0:0:1:%1:196609:0:1024:%2:-1:0:%3:0:0").arg(c.centre).arg(c.rigMode).arg(c.step));
        CTelvarDoc doc;
        doc.OnNewDocument(store);
        EXPECT_EQ(doc.Settings().CenterFrequency, c.wantCentre) << c.centre;
        EXPECT_EQ(doc.Settings().RigMode, c.wantRigMode) << c.rigMode;
        EXPECT_EQ(doc.Settings().StepSize, c.wantStep) << c.step;
    }
}

TEST(Settings, HamlibRigSettingsLiveBesideTheListsAndAnOlderProfileLoadsWithoutThem)
{
    TempDir dir;
    QSettings older(QString::fromStdString(dir.File("older.ini")), QSettings::IniFormat);
    WriteCustomStore(older);
    TelvarSettings s;
    ASSERT_TRUE(s.Load(older));
    EXPECT_EQ(s.Callsign, "G4XYZ");
    EXPECT_FALSE(s.UseHamlib);
    EXPECT_EQ(s.HamlibModel, 2);
    EXPECT_EQ(s.HamlibPort, "localhost:4532");
    EXPECT_EQ(s.HamlibSerialSpeed, 0);

    s.UseHamlib = true;
    s.HamlibModel = 3073;
    s.HamlibPort = "/dev/ttyUSB1";
    s.HamlibSerialSpeed = 19200;
    QSettings newer(QString::fromStdString(dir.File("newer.ini")), QSettings::IniFormat);
    ASSERT_TRUE(s.Save(newer));
    EXPECT_EQ(Text(newer, "Settings/Hamlib/UseHamlib"), "1");
    EXPECT_EQ(Text(newer, "Settings/Hamlib/Model"), "3073");
    EXPECT_EQ(Text(newer, "Settings/Hamlib/Port"), "/dev/ttyUSB1");
    EXPECT_EQ(Text(newer, "Settings/Hamlib/SerialSpeed"), "19200");
    EXPECT_EQ(Text(newer, "Settings/INTs/INTs"), Text(older, "Settings/INTs/INTs")) << "the lists stay as they were";
    TelvarSettings back;
    ASSERT_TRUE(back.Load(newer));
    EXPECT_TRUE(back.UseHamlib);
    EXPECT_EQ(back.HamlibModel, 3073);
    EXPECT_EQ(back.HamlibPort, "/dev/ttyUSB1");
    EXPECT_EQ(back.HamlibSerialSpeed, 19200);

    // a damaged value of these costs nothing else
    newer.setValue("Settings/Hamlib/Model", "many");
    newer.setValue("Settings/Hamlib/SerialSpeed", "-5");
    ASSERT_TRUE(back.Load(newer));
    back.KeepRanges();
    EXPECT_EQ(back.HamlibModel, 2);
    EXPECT_EQ(back.HamlibSerialSpeed, 0);
    EXPECT_EQ(back.HamlibPort, "/dev/ttyUSB1");
    EXPECT_EQ(back.Callsign, "G4XYZ");
}

// Hand-edited values that would overflow the library's sample position or the font's
// size arithmetic.
TEST(Settings, StartUpCorrectsAStartOffsetAndAFontHeightBeyondTheirDialogs)
{
    struct Case {
        const char* offset;
        const char* height;
        int wantOffset, wantHeight;
    } cases[] = {
        {"10000", "-512", 10000, -512},
        {"0", "12", 0, 12},
        {"10001", "-513", 0, -8},
        {"-1", "513", 0, -8},
        {"2147483647", "-2147483648", 0, -8},
        {"-2147483648", "2147483647", 0, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offset) + " " + c.height);
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        store.setValue("Settings/INTs/INTs", QString("0:0:0:0:1:1600:196609:0:1024:0:-1:0:10:%1:0").arg(c.offset));
        store.setValue("Settings/Fonts/Rcv", QString("700:%1:3:1:1:1:1:1:2:49").arg(c.height));
        CTelvarDoc doc;
        doc.OnNewDocument(store);
        EXPECT_EQ(doc.Settings().StartOffset, c.wantOffset);
        EXPECT_EQ(doc.Settings().TextFont.height, c.wantHeight);
        EXPECT_EQ(doc.Settings().TextFont.weight, 700) << "the settings were loaded";
    }
}

TEST(Settings, FontFaceIsCutTo31CharactersAndByteFieldsKeepTheirLowBits)
{
    TempDir dir;
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    WriteCustomStore(store);
    const QString longName = QString(40, 'F');
    store.setValue("Settings/Fonts/TextFont", longName);
    store.setValue("Settings/Fonts/Rcv", "700:-12:259:1:1:1:1:1:2:290");
    TelvarSettings s;
    ASSERT_TRUE(s.Load(store));
    EXPECT_EQ(s.TextFont.faceName, longName.left(31));
    EXPECT_EQ(s.TextFont.outPrecision, 3);
    EXPECT_EQ(s.TextFont.pitchAndFamily, 34);
}

TEST(Settings, AnEmptiedTextDoesNotCostTheOtherSettingsAtTheNextStart)
{
    TempDir dir;
    const std::string shortFile = dir.File("short.raw");
    testsupport::WriteFileBytes(shortFile, std::vector<uint8_t>(100, 'A'));
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    WriteCustomStore(store);
    store.setValue("Settings/Strings/RawPath", QString::fromStdString(shortFile));

    CTelvarDoc first;
    first.OnNewDocument(store);
    EXPECT_TRUE(first.Settings().RawPath.isEmpty()) << "a data file without one whole block is forgotten";
    first.Settings().Callsign.clear();
    ASSERT_TRUE(first.OnCloseDocument(store));

    CTelvarDoc second;
    second.OnNewDocument(store);
    EXPECT_EQ(second.Settings().RawPath, " ");
    EXPECT_EQ(second.Settings().Callsign, "CallNotSet");
    EXPECT_TRUE(second.Settings().LogRaw);
    EXPECT_EQ(second.Settings().ServerPort, 5000);
    EXPECT_EQ(second.Settings().TelemPath, "/nowhere/logs/");
}

// UDP audio and a recording's channel live under keys of their own: the packed
// values keep the sources an older program knows, and a profile without the new keys
// loads with their defaults.
TEST(Settings, NetworkAudioAndTheChannelLiveUnderKeysOfTheirOwn)
{
    TempDir dir;
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    WriteOlderProfile(store);
    TelvarSettings older;
    ASSERT_TRUE(older.Load(store));
    const TelvarSettings defaults;
    EXPECT_EQ(older.InputSource, TelvarSettings::kSoundCard);
    EXPECT_EQ(older.NetAudioAddress, defaults.NetAudioAddress);
    EXPECT_EQ(older.NetAudioPort, 7355);
    EXPECT_EQ(older.NetAudioRate, 48000);
    EXPECT_EQ(older.NetAudioChannels, 1);
    EXPECT_EQ(older.WaveChannel, 1);

    TelvarSettings chosen = older;
    chosen.InputSource = TelvarSettings::kNetworkAudio;
    chosen.NetAudioAddress = "0.0.0.0";
    chosen.NetAudioPort = 7356;
    chosen.NetAudioRate = 44100;
    chosen.NetAudioChannels = 2;
    chosen.WaveChannel = 2;
    ASSERT_TRUE(chosen.Save(store));
    EXPECT_EQ(Text(store, "Settings/INTs/INTs"), kOlderInts) << "an older program reads the sound card";
    EXPECT_EQ(Text(store, "Settings/NetworkAudio/Selected"), "1");
    TelvarSettings loaded;
    ASSERT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.InputSource, TelvarSettings::kNetworkAudio);
    EXPECT_EQ(loaded.NetAudioAddress, "0.0.0.0");
    EXPECT_EQ(loaded.NetAudioPort, 7356);
    EXPECT_EQ(loaded.NetAudioRate, 44100);
    EXPECT_EQ(loaded.NetAudioChannels, 2);
    EXPECT_EQ(loaded.WaveChannel, 2);

    // an older program that chose a wave file since leaves the new key behind
    store.setValue("Settings/INTs/INTs", "1:7:3:4:0:1200:262402:5:5000:129:2:1:50:30:0");
    ASSERT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.InputSource, TelvarSettings::kWaveFile);
}

TEST(Settings, KissAndTheClientCountLiveBesideTheOriginalServerValues)
{
    TempDir dir;
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    WriteOlderProfile(store);
    TelvarSettings older;
    ASSERT_TRUE(older.Load(store));
    EXPECT_EQ(older.ServerDataFormat, 1);
    EXPECT_EQ(older.ServerClients, 1) << "one client, as before, without the new key";

    TelvarSettings chosen = older;
    chosen.ServerDataFormat = TelvarSettings::kKissServerFormat;
    chosen.ServerClients = 4;
    ASSERT_TRUE(chosen.Save(store));
    EXPECT_EQ(Text(store, "Settings/INTs/INTs"), "0:7:3:4:0:1200:262402:5:5000:129:2:0:50:30:0")
        << "an older program reads the P3T format";
    TelvarSettings loaded;
    ASSERT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.ServerDataFormat, TelvarSettings::kKissServerFormat);
    EXPECT_EQ(loaded.ServerClients, 4);

    for (int clients : {0, 65, -3}) {
        loaded.ServerClients = clients;
        loaded.KeepRanges();
        EXPECT_EQ(loaded.ServerClients, 1) << clients;
    }
}

TEST(Settings, TheStationSharingAndOrbitLiveUnderKeysOfTheirOwn)
{
    TempDir dir;
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    WriteCustomStore(store);
    TelvarSettings older;
    ASSERT_TRUE(older.Load(store));
    EXPECT_FALSE(older.ShareTelemetry);
    EXPECT_TRUE(older.SidsUrl.isEmpty() && older.StationLatitude.isEmpty() && older.TleFile.isEmpty());
    EXPECT_EQ(older.NoradId, 0);

    TelvarSettings chosen = older;
    chosen.StationLatitude = "49.73145N";
    chosen.StationLongitude = "-8.95564";
    chosen.StationAltitudeM = 312.5;
    chosen.ShareTelemetry = true;
    chosen.SidsUrl = "https://user:secret@db.example.org/api/telemetry/?token=abc";
    chosen.NoradId = 25544;
    chosen.TleFile = "/home/op/tle/amateur.txt";
    chosen.OrbitSatellite = "ISS (ZARYA)";
    chosen.DownlinkHz = 2401000000.0; // beyond an int
    chosen.MinElevationDeg = 5.5;
    ASSERT_TRUE(chosen.Save(store));
    TelvarSettings loaded;
    ASSERT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.StationLatitude, chosen.StationLatitude);
    EXPECT_EQ(loaded.StationLongitude, chosen.StationLongitude);
    EXPECT_EQ(loaded.StationAltitudeM, 312.5);
    EXPECT_TRUE(loaded.ShareTelemetry);
    EXPECT_EQ(loaded.SidsUrl, chosen.SidsUrl);
    EXPECT_EQ(loaded.NoradId, 25544);
    EXPECT_EQ(loaded.TleFile, chosen.TleFile);
    EXPECT_EQ(loaded.OrbitSatellite, chosen.OrbitSatellite);
    EXPECT_EQ(loaded.DownlinkHz, 2401000000.0);
    EXPECT_EQ(loaded.MinElevationDeg, 5.5);

    // numbers that are none, and values out of range, give the defaults
    store.setValue("Settings/Station/AltitudeM", "high");
    store.setValue("Settings/Orbit/DownlinkHz", "-5");
    store.setValue("Settings/Orbit/MinElevationDeg", "95");
    store.setValue("Settings/Sharing/NoradId", "-1");
    ASSERT_TRUE(loaded.Load(store));
    loaded.KeepRanges();
    EXPECT_EQ(loaded.StationAltitudeM, 0.0);
    EXPECT_EQ(loaded.DownlinkHz, 0.0);
    EXPECT_EQ(loaded.MinElevationDeg, 0.0);
    EXPECT_EQ(loaded.NoradId, 0);
}

// An SDR as the input: the packed value says the sound card to an older program, the
// rest lives under keys of its own, and values the library would refuse are mended at
// start-up.
TEST(Settings, TheSdrInputLivesUnderKeysOfItsOwn)
{
    TempDir dir;
    QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
    WriteOlderProfile(store);
    TelvarSettings older;
    ASSERT_TRUE(older.Load(store));
    EXPECT_EQ(older.InputSource, TelvarSettings::kSoundCard);
    EXPECT_EQ(older.SdrSource, TelvarSettings::kSdrDevice);
    EXPECT_EQ(older.SdrSearchHz, MV_IQ_DEFAULT_SEARCH_HZ);

    TelvarSettings chosen = older;
    chosen.InputSource = TelvarSettings::kSdr;
    chosen.SdrSource = TelvarSettings::kSdrFile;
    chosen.SdrDevice = "driver=rtlsdr,serial=00000001";
    chosen.SdrServer = "[::1]:1235";
    chosen.SdrFile = "/home/op/passes/pass 1.cu8";
    chosen.SdrFormat = MV_IQ_CU8;
    chosen.SdrRateHz = 2400000;
    chosen.SdrCentreHz = 2401000000.0; // beyond an int
    chosen.SdrOffsetHz = -20000;
    chosen.SdrSearchHz = 8000;
    chosen.SdrAutoGain = false;
    chosen.SdrGainDb = 38.6;
    chosen.SdrCorrectsRig = true;
    ASSERT_TRUE(chosen.Save(store));
    EXPECT_EQ(Text(store, "Settings/INTs/INTs"), kOlderInts) << "an older program reads the sound card";
    TelvarSettings loaded;
    ASSERT_TRUE(loaded.Load(store));
    loaded.KeepRanges();
    EXPECT_EQ(loaded.InputSource, TelvarSettings::kSdr);
    EXPECT_TRUE(loaded.IsSdrRecording() && loaded.IsRecordingInput() && !loaded.IsLiveInput());
    EXPECT_EQ(loaded.SdrSource, chosen.SdrSource);
    EXPECT_EQ(loaded.SdrDevice, chosen.SdrDevice);
    EXPECT_EQ(loaded.SdrServer, chosen.SdrServer);
    EXPECT_EQ(loaded.SdrFile, chosen.SdrFile);
    EXPECT_EQ(loaded.SdrFormat, MV_IQ_CU8);
    EXPECT_EQ(loaded.SdrRateHz, 2400000);
    EXPECT_EQ(loaded.SdrCentreHz, 2401000000.0);
    EXPECT_EQ(loaded.SdrOffsetHz, -20000);
    EXPECT_EQ(loaded.SdrSearchHz, 8000);
    EXPECT_FALSE(loaded.SdrAutoGain);
    EXPECT_EQ(loaded.SdrGainDb, 38.6);
    EXPECT_TRUE(loaded.SdrCorrectsRig);

    // what the library would refuse gives the defaults
    store.setValue("Settings/Sdr/Source", "7");
    store.setValue("Settings/Sdr/Format", "9");
    store.setValue("Settings/Sdr/SampleRate", "100");
    store.setValue("Settings/Sdr/CentreHz", "-1");
    store.setValue("Settings/Sdr/OffsetHz", "5e6");
    store.setValue("Settings/Sdr/SearchHz", "-3");
    store.setValue("Settings/Sdr/GainDb", "loud");
    ASSERT_TRUE(loaded.Load(store));
    loaded.KeepRanges();
    const TelvarSettings defaults;
    EXPECT_EQ(loaded.SdrSource, defaults.SdrSource);
    EXPECT_EQ(loaded.SdrFormat, defaults.SdrFormat);
    EXPECT_EQ(loaded.SdrRateHz, defaults.SdrRateHz);
    EXPECT_EQ(loaded.SdrCentreHz, defaults.SdrCentreHz);
    EXPECT_EQ(loaded.SdrOffsetHz, defaults.SdrOffsetHz);
    EXPECT_EQ(loaded.SdrSearchHz, defaults.SdrSearchHz);
    EXPECT_EQ(loaded.SdrGainDb, defaults.SdrGainDb);
    EXPECT_TRUE(loaded.IsLiveInput()) << "a device";
}

TEST(Settings, StartUpCorrectsNetworkAudioValuesTheLibraryWouldRefuse)
{
    struct Case {
        const char *address, *port, *rate, *channels, *channel;
        QString wantAddress;
        int wantPort, wantRate, wantChannels, wantChannel;
    } cases[] = {
        {"::1", "1", "8000", "64", "64", "::1", 1, 8000, 64, 64},
        {"", "0", "7999", "0", "0", "127.0.0.1", 7355, 48000, 1, 1},
        {"10.0.0.2", "65536", "192001", "65", "65", "10.0.0.2", 7355, 48000, 1, 1},
        {"x", "port", "fast", "two", "left", "x", 7355, 48000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        store.setValue("Settings/NetworkAudio/Address", c.address);
        store.setValue("Settings/NetworkAudio/Port", c.port);
        store.setValue("Settings/NetworkAudio/SampleRate", c.rate);
        store.setValue("Settings/NetworkAudio/Channels", c.channels);
        store.setValue("Settings/WaveFile/Channel", c.channel);
        CTelvarDoc doc;
        doc.OnNewDocument(store);
        EXPECT_EQ(doc.Settings().NetAudioAddress, c.wantAddress);
        EXPECT_EQ(doc.Settings().NetAudioPort, c.wantPort);
        EXPECT_EQ(doc.Settings().NetAudioRate, c.wantRate);
        EXPECT_EQ(doc.Settings().NetAudioChannels, c.wantChannels);
        EXPECT_EQ(doc.Settings().WaveChannel, c.wantChannel);
        EXPECT_EQ(doc.Settings().ServerPort, 5000) << "the rest was loaded";
    }
}

TEST(Settings, AStoredCallSignThatCannotBePartOfAFileNameFallsBackToTheDefaultWithANotice)
{
    for (const char* call : {"../../ESCAPE", "A:B", "G4XYZ"}) {
        SCOPED_TRACE(call);
        TempDir dir;
        QSettings store(QString::fromStdString(dir.File("t.ini")), QSettings::IniFormat);
        WriteCustomStore(store);
        store.setValue("Settings/Strings/Callsign", call);
        RecordingNotices notices;
        CTelvarDoc doc(&notices);
        doc.OnNewDocument(store);
        const bool usable = QString(call) == "G4XYZ";
        EXPECT_EQ(doc.Settings().Callsign, usable ? "G4XYZ" : "CallNotSet");
        EXPECT_EQ(doc.Settings().TelemPath, "/nowhere/logs/") << "the other settings stay";
        if (usable) EXPECT_TRUE(notices.errors.isEmpty());
        else
            EXPECT_EQ(notices.errors,
                      QStringList{QString("The call sign \"%1\" in the settings cannot be part of a file "
                                          "name; CallNotSet is used until another is set in Output "
                                          "Settings.")
                                      .arg(call)});
    }
}
