// A settings file of any content, loaded as the program loads it at start-up. A load
// takes every value or none, the corrected ranges hold, the stored font and colours
// turn into Qt's and back as the font and colour dialogs use them, and what is saved
// loads again to the same settings.
#include "FuzzSupport.h"
#include "QtFuzzSupport.h"
#include "TelvarSettings.h"
#include "TextAppearance.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <string>

using fuzzsupport::ScratchPath;

namespace {

// Longer inputs are skipped, which keeps each run's settings file at most 4096 bytes.
constexpr size_t kMaxInputBytes = 4096;

// Every stored value as its stored text.
QStringList Stored(const TelvarSettings& s)
{
    // Gives each stored value as text at a fixed position, so two settings compare by index; a
    // failure message's index points here, e.g. 4 is the font's face name and 14 is InputSource.
    return {s.BoolsText(),
            s.IntsText(),
            s.ColorsText(),
            s.RcvText(),
            s.TextFont.faceName,
            s.RawName,
            s.RawPath,
            s.WaveName,
            s.WavePath,
            s.Callsign,
            s.OutWavePath,
            s.TelemPath,
            s.UPString,
            s.DNString,
            QString::number(s.InputSource), // beside the lists when it is UDP audio
            QString::number(s.Detector),
            QString::number(s.LogHistory),
            QString::number(s.UseHamlib),
            QString::number(s.HamlibModel),
            s.HamlibPort,
            QString::number(s.HamlibSerialSpeed),
            s.NetAudioAddress,
            QString::number(s.NetAudioPort),
            QString::number(s.NetAudioRate),
            QString::number(s.NetAudioChannels),
            QString::number(s.WaveChannel)};
}

void CheckSame(const TelvarSettings& a, const TelvarSettings& b, const char* what)
{
    // Both lists come from Stored, so they always have the same length and the loop below stays in
    // bounds.
    const QStringList left = Stored(a);
    const QStringList right = Stored(b);
    for (int i = 0; i < left.size(); ++i) {
        FUZZ_CHECK(left[i] == right[i], "%s: value %d is \"%s\", not \"%s\"", what, i, qPrintable(left[i]),
                   qPrintable(right[i]));
    }
}

void CheckRanges(const TelvarSettings& s)
{
    // The bounds KeepRanges has to leave; the step's lower bound is kMinHamlibStepSize with Hamlib
    // and 10 Hz without it.
    FUZZ_CHECK(s.RigMode >= 0 && s.RigMode <= 255, "rig mode %d", s.RigMode);
    FUZZ_CHECK(s.CenterFrequency >= 800 && s.CenterFrequency <= 2500, "centre %d Hz", s.CenterFrequency);
    FUZZ_CHECK(s.StepSize >= (s.UseHamlib ? TelvarSettings::kMinHamlibStepSize : 10) && s.StepSize <= 100, "step %d Hz",
               s.StepSize);
    FUZZ_CHECK(s.Detector == TelvarSettings::kStandardDetector || s.Detector == TelvarSettings::kCoherentDetector,
               "detector %d", s.Detector);
    // The Hamlib port's length is counted in UTF-8 bytes, not characters.
    FUZZ_CHECK(s.HamlibModel >= 1 && s.HamlibSerialSpeed >= 0 &&
                   s.HamlibPort.toUtf8().size() <= TelvarSettings::kMaxHamlibPortLength,
               "Hamlib model %d, speed %d, port of %lld bytes", s.HamlibModel, s.HamlibSerialSpeed,
               static_cast<long long>(s.HamlibPort.toUtf8().size()));
    FUZZ_CHECK(!s.NetAudioAddress.isEmpty() && s.NetAudioPort >= 1 && s.NetAudioPort <= 65535 &&
                   s.NetAudioRate >= TelvarSettings::kMinAudioRate && s.NetAudioRate <= TelvarSettings::kMaxAudioRate &&
                   s.NetAudioChannels >= 1 && s.NetAudioChannels <= TelvarSettings::kMaxAudioChannels &&
                   s.WaveChannel >= 1 && s.WaveChannel <= TelvarSettings::kMaxAudioChannels,
               "UDP audio \"%s\" port %d, %d samples/s, %d channels; recording channel %d",
               qPrintable(s.NetAudioAddress), s.NetAudioPort, s.NetAudioRate, s.NetAudioChannels, s.WaveChannel);
    FUZZ_CHECK(s.StartOffset >= 0 && s.StartOffset <= TelvarSettings::kMaxStartOffsetS, "start offset %d s",
               s.StartOffset);
    FUZZ_CHECK(s.TextFont.height >= -TelvarSettings::kMaxFontPoints &&
                   s.TextFont.height <= TelvarSettings::kMaxFontPoints,
               "font height %d", s.TextFont.height);
}

void CheckConversions(const TelvarSettings& s)
{
    for (const int colour : {s.BackColor, s.TextColor}) {
        // Only the low 24 bits have to survive the round trip through Qt's colour, so a stored
        // 0x12345678 must come back as 0x345678.
        FUZZ_CHECK(SettingFromColour(ColourFromSetting(colour)) == (colour & 0xFFFFFF), "colour %#x", colour);
    }
    const TextFontRecord& record = s.TextFont;
    // Whatever height is stored, the font the pages are drawn with must have between 1 and
    // kMaxFontPoints points.
    const int points = PageFontFromRecord(record).pointSize();
    FUZZ_CHECK(points >= 1 && points <= TelvarSettings::kMaxFontPoints, "pages drawn at %d points", points);

    // The font dialog opens on the record and OK without a change keeps it.
    for (const int dotsPerInch : {96, 144}) {
        // back starts as a copy of the record, so any difference can only come from what TakeFont
        // writes.
        TextFontRecord back = record;
        TakeFont(FontFromRecord(record, dotsPerInch), dotsPerInch, back);
        // Only a negative height has to come back unchanged at both resolutions; a zero or
        // positive one is not checked.
        if (record.height < 0) {
            FUZZ_CHECK(back.height == record.height, "height %d came back as %d at %d dpi", record.height, back.height,
                       dotsPerInch);
        }
        // Weights outside 1 to 1000 are not required to survive the dialog.
        if (record.weight >= 1 && record.weight <= 1000) {
            FUZZ_CHECK(back.weight == record.weight, "weight %d came back as %d", record.weight, back.weight);
        }
        // The flags compare as booleans, so any non-zero stored value must come back true.
        FUZZ_CHECK(back.italic == (record.italic != 0) && back.underline == (record.underline != 0) &&
                       back.strikeOut == (record.strikeOut != 0),
                   "italic, underline or strike-out changed");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // QFont and QColor need a GUI-level application, so one is created once before any input is
    // run.
    fuzzsupport::EnsureQtApplication(fuzzsupport::QtLevel::Gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes) return 0;
    // Qt keeps what it parsed of a settings file by its name: every run takes new names.
    static int run = 0;
    // The counter is static, so it keeps rising across runs and each run gets file names no
    // earlier run has used.
    ++run;
    const std::string loadedPath = ScratchPath("loaded-" + std::to_string(run) + ".ini");
    const std::string savedPath = ScratchPath("saved-" + std::to_string(run) + ".ini");
    // The input bytes become the settings file exactly as they are.
    fuzzsupport::WriteFile(loadedPath, data, size);

    TelvarSettings settings;
    {
        QSettings store(QString::fromStdString(loadedPath), QSettings::IniFormat);
        // A failed load must leave every stored value at its default; a successful load is not
        // compared with anything here.
        if (!settings.Load(store)) CheckSame(settings, TelvarSettings(), "a failed load");
    }
    // Values are corrected first, and only then checked for ranges and conversions.
    settings.KeepRanges();
    CheckRanges(settings);
    CheckConversions(settings);

    TelvarSettings reloaded;
    {
        QSettings store(QString::fromStdString(savedPath), QSettings::IniFormat);
        // This scope destroys the QSettings before the next one opens, so what Save wrote is
        // synced to the file before it is read again.
        FUZZ_CHECK(settings.Save(store), "cannot save to %s", savedPath.c_str());
    }
    {
        QSettings store(QString::fromStdString(savedPath), QSettings::IniFormat);
        FUZZ_CHECK(reloaded.Load(store), "what was saved does not load");
    }
    // The reloaded settings must match the corrected ones, because those are what was saved.
    CheckSame(reloaded, settings, "saved and loaded again");
    reloaded.KeepRanges();
    // Calling KeepRanges on values that are already corrected must change nothing.
    CheckSame(reloaded, settings, "ranges kept twice");

    // Both scratch files are removed, so the ever-changing names do not pile up.
    QFile::remove(QString::fromStdString(loadedPath));
    QFile::remove(QString::fromStdString(savedPath));
    return 0;
}
