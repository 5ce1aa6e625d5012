/*
 * Exercises the input source dialog: which controls each source enables, how recordings, data
 * files and SDR files are checked and measured, and which typed values accept refuses. Each test
 * builds CInputSourceDialog from TelvarSettings, a list of sound device names and
 * ScriptedCommonDialogs. That object hands out queued file names, records every file request, and
 * collects each message instead of showing it. The test clicks or edits controls, calls accept,
 * then reads the outcome through StoreTo into a fresh settings object. Recordings are made by sox
 * at run time; other files are filled with one repeated byte.
 */
#include "InputSourceDialog.h"
#include "QtPrinters.h"
#include "ScriptedCommonDialogs.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using testsupport::TempDir;
using uitest::ScriptedCommonDialogs;

namespace {

// The exact filter the wave file button must pass to the file dialog.
const QString kAudioFilter = QStringLiteral(
    "Audio Files (*.wav *.flac *.ogg *.oga *.aif *.aiff *.au *.w64 *.rf64 *.caf);;Wave Files (*.wav);;All Files (*)");

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A wave file written by sox: 1.5 s of a tone (12,000 frames at 8000 samples/s).
QString MakeWave(const TempDir& dir, const std::string& name, const std::string& soxFormat)
{
    const std::string path = dir.File(name);
    std::string output;
    // EXPECT rather than ASSERT lets the path be returned even when sox fails; the case then fails
    // on the dialog's checks.
    const int status = testsupport::RunCommand("sox -n " + soxFormat + " '" + path + "' synth 1.5 sine 1000", &output);
    EXPECT_EQ(status, 0) << output;
    return Q(path);
}

// A recording for sox to write, and the length line the dialog shows for it; empty
// when the library refuses it, and then the end of the message.
struct WaveCase {
    std::string name, soxFormat;
    QString lengthLine;
    QString refusal;
};

QString MakeFileOfSize(const TempDir& dir, const std::string& name, size_t bytes)
{
    // The content is one repeated byte and carries no audio header, so only the size matters.
    testsupport::WriteFileBytes(dir.File(name), std::vector<uint8_t>(bytes, 0x41));
    return Q(dir.File(name));
}

// The dialog's stored values, one text for comparing whole settings.
QString Stored(const TelvarSettings& s)
{
    // The six values are joined with '|' so that one comparison covers them all; a cancelled run
    // must leave this text unchanged.
    return QStringList{s.IntsText(), s.BoolsText(), s.RawName, s.RawPath, s.WaveName, s.WavePath}.join('|');
}

} // namespace

TEST(InputSourceDialog, EnablesTheControlsOfTheChosenSource)
{
    struct Case {
        int source;
        bool deviceList, waveFile, dataFile, network;
    };
    // The last row enables none of the device, wave, data or network controls.
    const Case cases[] = {{0, true, false, false, false},
                          {1, false, true, false, false},
                          {2, false, false, true, false},
                          {3, false, false, false, true},
                          {4, false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        settings.InputSource = c.source;
        CInputSourceDialog opened(settings, {}, common);
        // a click on the source's button from another source gives the same state
        settings.InputSource = (c.source + 1) % 5;
        CInputSourceDialog clicked(settings, {}, common);
        clicked.SourceButton(c.source)->click();

        for (CInputSourceDialog* dialog : {&opened, &clicked}) {
            EXPECT_TRUE(dialog->SourceButton(c.source)->isChecked());
            EXPECT_EQ(dialog->DeviceList()->isEnabled(), c.deviceList);
            EXPECT_EQ(dialog->WaveFileButton()->isEnabled(), c.waveFile);
            EXPECT_EQ(dialog->WaveNameLabel()->isEnabled(), c.waveFile);
            EXPECT_EQ(dialog->DataFileButton()->isEnabled(), c.dataFile);
            EXPECT_EQ(dialog->DataNameLabel()->isEnabled(), c.dataFile);
            EXPECT_EQ(dialog->BlockCountLabel()->isEnabled(), c.dataFile);
            // The start offset and wave length stay enabled for every source.
            EXPECT_TRUE(dialog->StartOffsetEdit()->isEnabled());
            EXPECT_TRUE(dialog->WaveLengthLabel()->isEnabled());
            for (QLineEdit* edit :
                 {dialog->NetAddressEdit(), dialog->NetPortEdit(), dialog->NetRateEdit(), dialog->NetChannelsEdit()}) {
                EXPECT_EQ(edit->isEnabled(), c.network);
            }
            EXPECT_EQ(dialog->SdrBox()->KindList()->isEnabled(), c.source == TelvarSettings::kSdr);
            TelvarSettings stored;
            dialog->StoreTo(stored);
            EXPECT_EQ(stored.InputSource, c.source);
        }
    }
}

TEST(InputSourceDialog, ChecksTheRecordingWithTheLibrary)
{
    TempDir dir;
    // At 8000 samples/s mono, no channel count is shown; another rate or more channels add it, so
    // 11025 mono shows ", 1 channel". The 1.5 s files show as 1 second.
    const WaveCase cases[] = {
        {"mono8.wav", "-r 8000 -c 1 -b 8", "File is 1 Seconds at 8000sps", ""},
        {"mono16.wav", "-r 8000 -c 1 -b 16", "File is 1 Seconds at 8000sps", ""},
        {"stereo.wav", "-r 8000 -c 2 -b 16", "File is 1 Seconds at 8000sps, 2 channels", ""},
        {"fast.wav", "-r 11025 -c 1 -b 16", "File is 1 Seconds at 11025sps, 1 channel", ""},
        {"pass.flac", "-r 48000 -c 2", "File is 1 Seconds at 48000sps, 2 channels", ""},
        {"slow.wav", "-r 4000 -c 1 -b 16", "",
         ": the sample rate is not from 8000 to 192000 samples/s: 4000 samples/s"},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeWave(dir, c.name, c.soxFormat);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        settings.InputSource = TelvarSettings::kWaveFile;
        CInputSourceDialog dialog(settings, {}, common);
        // No path is stored, so the constructor has nothing to check, and any message here would
        // be spurious.
        ASSERT_TRUE(common.messages.isEmpty()) << "no wave file chosen yet: nothing to complain about";
        EXPECT_EQ(dialog.WaveNameLabel()->toolTip(), "No File Selected");

        // The scripted dialog hands out this path on the next file request.
        common.files.push_back(path);
        dialog.WaveFileButton()->click();
        ASSERT_EQ(common.fileRequests.size(), 1u);
        EXPECT_EQ(common.fileRequests[0].filter, kAudioFilter);
        EXPECT_EQ(common.fileRequests[0].defaultSuffix, "wav");
        // The file dialog opens on the stored path.
        EXPECT_EQ(common.fileRequests[0].initialFile, settings.WavePath);

        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.WavePath, path); // kept even when refused
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(common.messages.isEmpty());
            EXPECT_EQ(stored.WaveName, Q(c.name));
            EXPECT_EQ(dialog.WaveLengthLabel()->text(), c.lengthLine);
        } else {
            // The message is a fixed heading, then the path, then the library's reason.
            EXPECT_EQ(common.messages, QStringList{"Error opening Wave file.\n" + path + c.refusal});
            // A refused file keeps its path, but its name becomes a fixed marker text with a
            // leading space and the length line is cleared.
            EXPECT_EQ(stored.WaveName, " Invalid wave file");
            EXPECT_EQ(dialog.WaveLengthLabel()->text(), "");
        }
    }
}

// The channel list offers the recording's channels while a recording is the source;
// a stored channel the new file lacks falls back to the first.
TEST(InputSourceDialog, OffersTheChannelsOfTheRecording)
{
    TempDir dir;
    const QString stereo = MakeWave(dir, "stereo.flac", "-r 48000 -c 2");
    const QString mono = MakeWave(dir, "mono.wav", "-r 8000 -c 1");
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    settings.InputSource = TelvarSettings::kWaveFile;
    settings.WavePath = stereo;
    settings.WaveChannel = 2;
    CInputSourceDialog dialog(settings, {}, common);
    // A stereo recording offers two entries, and the stored channel 2 is selected because channels
    // in settings start at 1.
    EXPECT_EQ(dialog.ChannelList()->count(), 2);
    EXPECT_EQ(dialog.ChannelList()->currentText(), "Channel 2");
    EXPECT_TRUE(dialog.ChannelList()->isEnabled());
    dialog.SourceButton(TelvarSettings::kSoundCard)->click();
    // The list is disabled while another source is chosen.
    EXPECT_FALSE(dialog.ChannelList()->isEnabled());
    dialog.SourceButton(TelvarSettings::kWaveFile)->click();

    // Storing follows the activated signal, which setCurrentIndex does not emit, so the user's
    // pick is simulated by emitting it. Entry 0 stores channel 1.
    emit dialog.ChannelList()->activated(0);
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.WaveChannel, 1);
    emit dialog.ChannelList()->activated(1);
    common.files.push_back(mono);
    // Channel 2 was picked, but the mono file has only one channel, so the choice falls back to
    // channel 1 and the one-entry list is disabled.
    dialog.WaveFileButton()->click();
    EXPECT_EQ(dialog.ChannelList()->count(), 1);
    EXPECT_FALSE(dialog.ChannelList()->isEnabled());
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.WaveChannel, 1);
}

// Only what the library can receive on leaves the dialog, and only when UDP audio is
// the source.
TEST(InputSourceDialog, TakesTheNetworkAudioValuesTheLibraryAccepts)
{
    struct Case {
        const char *address, *port, *rate, *channels;
        QString message;
    };
    // The passing rows sit on the range edges: port 1 and 65535, rate 8000 and 192000, channels 1
    // and 64. The address is trimmed, and "localhost" passes while another host name is refused.
    const Case cases[] = {
        {"0.0.0.0", "7356", "44100", "2", ""},
        {" ::1 ", "1", "8000", "64", ""},
        {"localhost", "65535", "192000", "1", ""},
        {"my-sdr.local", "7355", "48000", "1",
         "Please enter a numeric IPv4 or IPv6 address, such as 127.0.0.1 (this computer only) or 0.0.0.0 (every "
         "network)."},
        {"127.0.0.1", "0", "48000", "1", "Please enter a port between 1 and 65535."},
        {"127.0.0.1", "7355", "7999", "1", "Please enter a sample rate between 8000 and 192000."},
        {"127.0.0.1", "7355", "48000", "0", "Please enter a number of channels between 1 and 64."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        settings.InputSource = TelvarSettings::kNetworkAudio;
        CInputSourceDialog dialog(settings, {}, common);
        EXPECT_EQ(dialog.NetAddressEdit()->text(), "127.0.0.1");
        EXPECT_EQ(dialog.NetPortEdit()->text(), "7355");
        EXPECT_EQ(dialog.NetRateEdit()->text(), "48000");
        EXPECT_EQ(dialog.NetChannelsEdit()->text(), "1");
        dialog.NetAddressEdit()->setText(c.address);
        dialog.NetPortEdit()->setText(c.port);
        dialog.NetRateEdit()->setText(c.rate);
        dialog.NetChannelsEdit()->setText(c.channels);
        // A refused accept shows one message and leaves the dialog open.
        dialog.accept();
        TelvarSettings stored;
        dialog.StoreTo(stored);
        if (c.message.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(common.messages.isEmpty());
            EXPECT_EQ(stored.InputSource, TelvarSettings::kNetworkAudio);
            EXPECT_EQ(stored.NetAudioAddress, QString(c.address).trimmed());
            EXPECT_EQ(stored.NetAudioPort, QString(c.port).toInt());
            EXPECT_EQ(stored.NetAudioRate, QString(c.rate).toInt());
            EXPECT_EQ(stored.NetAudioChannels, QString(c.channels).toInt());
        } else {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(common.messages, QStringList{c.message});
            // After a refusal, StoreTo gives the defaults, such as port 7355, showing that nothing
            // was taken.
            EXPECT_EQ(stored.NetAudioPort, 7355) << "nothing taken";
        }
    }

    // with another source the fields are not looked at
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    CInputSourceDialog dialog(settings, {}, common);
    // Text in a disabled network field does not block accept when another source is chosen.
    dialog.NetPortEdit()->setText("port");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(InputSourceDialog, AStoredWaveFileIsCheckedOnlyWhileItIsTheSource)
{
    TempDir dir;
    const WaveCase cases[] = {
        {"text.wav", "", "", ": cannot read the audio: Format not recognised."},
        {"ok.wav", "-r 8000 -c 1 -b 16", "File is 1 Seconds at 8000sps", ""},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        // An empty sox format means a 100-byte filler file that is not audio.
        settings.WavePath = c.soxFormat.empty() ? MakeFileOfSize(dir, c.name, 100) : MakeWave(dir, c.name, c.soxFormat);
        settings.WaveName = Q(c.name);
        settings.InputSource = TelvarSettings::kNetworkAudio;
        {
            // Stored under another source, the file is not checked on opening. Switching to the
            // wave source twice checks it only once.
            CInputSourceDialog other(settings, {}, common);
            EXPECT_TRUE(common.messages.isEmpty()) << "another source is in use";
            other.SourceButton(TelvarSettings::kWaveFile)->click();
            other.SourceButton(TelvarSettings::kNetworkAudio)->click();
            other.SourceButton(TelvarSettings::kWaveFile)->click();
            EXPECT_EQ(common.messages.size(), c.refusal.isEmpty() ? 0 : 1) << "checked once it is the source";
            common.messages.clear();
        }

        settings.InputSource = TelvarSettings::kWaveFile;
        // Opened with the wave source, the stored file is checked at once.
        CInputSourceDialog dialog(settings, {}, common);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(common.messages.isEmpty());
            EXPECT_EQ(dialog.WaveLengthLabel()->text(), c.lengthLine);
            EXPECT_EQ(dialog.WaveNameLabel()->toolTip(), "ok.wav");
        } else {
            EXPECT_EQ(common.messages, QStringList{"Error opening Wave file.\n" + settings.WavePath + c.refusal});
            TelvarSettings stored;
            dialog.StoreTo(stored);
            EXPECT_EQ(stored.WaveName, " Invalid wave file");
        }
    }
}

TEST(InputSourceDialog, MeasuresTheDataFileInWholeBlocks)
{
    TempDir dir;
    // 1023 bytes hold one whole 512-byte block; the remaining 511 bytes are not counted.
    const QString oneBlock = MakeFileOfSize(dir, "one.tlm", 1023);
    const QString tooSmall = MakeFileOfSize(dir, "small.raw", 511);
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    settings.InputSource = TelvarSettings::kDataFile;
    CInputSourceDialog dialog(settings, {}, common);

    common.files.push_back(oneBlock);
    dialog.DataFileButton()->click();
    ASSERT_EQ(common.fileRequests.size(), 1u);
    EXPECT_EQ(common.fileRequests[0].filter.split(";;").first(), "Telemetry Log Files (*.raw *.tlm)")
        << "one filter takes both";
    EXPECT_EQ(common.fileRequests[0].defaultSuffix, "");
    EXPECT_EQ(dialog.BlockCountLabel()->text(), "1");
    EXPECT_EQ(dialog.BlockCount(), 1);
    TelvarSettings stored;
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.RawName, "one.tlm");
    EXPECT_EQ(stored.RawPath, oneBlock);

    common.files.push_back(tooSmall);
    dialog.DataFileButton()->click();
    EXPECT_EQ(common.fileRequests[1].initialFile, oneBlock);
    dialog.StoreTo(stored);
    // A file smaller than one block clears the path and stores a marker text, while the label
    // keeps the old count.
    EXPECT_EQ(stored.RawName, "File too small");
    EXPECT_EQ(stored.RawPath, "");
    EXPECT_EQ(dialog.BlockCount(), 0);
    EXPECT_EQ(dialog.BlockCountLabel()->text(), "1"); // the old figure stays

    // a file that cannot be read changes nothing when measured again
    settings.RawPath = Q(dir.File("missing.tlm"));
    settings.RawName = "kept.tlm";
    // A stored path that cannot be read is left as it was: the name survives and the count label
    // is empty.
    CInputSourceDialog reopened(settings, {}, common);
    reopened.StoreTo(stored);
    EXPECT_EQ(stored.RawName, "kept.tlm");
    EXPECT_EQ(reopened.BlockCountLabel()->text(), "");

    // a recording picked by mistake is refused, saying what it is
    const QString wave = MakeWave(dir, "pass.wav", "-r 8000 -c 1 -b 16");
    common.files.push_back(wave);
    reopened.DataFileButton()->click();
    ASSERT_EQ(common.messages.size(), 1);
    // The file is recognised by its RIFF header and refused without replacing the stored name.
    EXPECT_EQ(common.messages[0], wave + " is a WAV recording (RIFF header), not a log of 512-byte block records.");
    reopened.StoreTo(stored);
    EXPECT_EQ(stored.RawName, "kept.tlm");
}

TEST(InputSourceDialog, ListsTheDefaultInputFirstAndStoresTheDevicePosition)
{
    const QStringList devices{"Card A", "Card B"};
    struct Case {
        int stored, selectedEntry;
    };
    // Entry 0 is the default device, so stored device n sits at entry n + 1: -1 selects entry 0
    // and 1 selects entry 2. 5 lies past the list, so nothing is selected, yet StoreTo keeps 5.
    const Case cases[] = {{-1, 0}, {0, 1}, {1, 2}, {5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        settings.SoundDevice = c.stored;
        CInputSourceDialog dialog(settings, devices, common);
        EXPECT_EQ(dialog.DeviceList()->itemText(0), "Use Default SoundCard");
        EXPECT_EQ(dialog.DeviceList()->itemText(2), "Card B");
        EXPECT_EQ(dialog.DeviceList()->currentIndex(), c.selectedEntry);
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.SoundDevice, c.stored); // untouched list, unchanged device

        dialog.DeviceList()->setCurrentIndex(2);
        // As with the channel list, only activated records the choice; entry 2 stores device 1.
        emit dialog.DeviceList()->activated(2);
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.SoundDevice, 1);
    }
}

TEST(InputSourceDialog, AcceptsOnlyAWholeStartOffsetFrom0To10000)
{
    struct Case {
        const char* text;
        bool accepted;
        int stored;
    };
    // The text is trimmed and must be a whole number from 0 to 10000. Negative numbers, fractions,
    // empty text and trailing letters are refused.
    const Case cases[] = {{"0", true, 0},   {"10000", true, 10000}, {" 25 ", true, 25}, {"10001", false, 0},
                          {"-1", false, 0}, {"1.5", false, 0},      {"", false, 0},     {"12abc", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        CInputSourceDialog dialog(settings, {}, common);
        // Clears anything the constructor reported, so only accept's message is checked.
        common.messages.clear();
        dialog.StartOffsetEdit()->setText(c.text);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(common.messages.isEmpty());
            TelvarSettings stored;
            dialog.StoreTo(stored);
            EXPECT_EQ(stored.StartOffset, c.stored);
        } else {
            EXPECT_EQ(common.messages, QStringList{"Please enter an integer between 0 and 10000."});
        }
    }
}

TEST(InputSourceDialog, RunStoresOnOkAndChangesNothingOnCancel)
{
    TempDir dir;
    const QString wave = MakeWave(dir, "pass.wav", "-r 8000 -c 1 -b 16");
    const QString data = MakeFileOfSize(dir, "log.raw", 512 * 3);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        ScriptedCommonDialogs common;
        // These are handed out in order: the wave click takes the first and the data click the
        // second.
        common.files = {wave, data};
        DialogRun run;
        run.commonDialogs = &common;
        run.exec = [&](QDialog& d) {
            auto& dialog = static_cast<CInputSourceDialog&>(d);
            dialog.SourceButton(TelvarSettings::kWaveFile)->click();
            dialog.WaveFileButton()->click();
            dialog.SourceButton(TelvarSettings::kDataFile)->click();
            dialog.DataFileButton()->click();
            dialog.StartOffsetEdit()->setText("30");
            if (ok) dialog.accept();
            else dialog.reject();
            return dialog.result();
        };
        TelvarSettings settings;
        const QString before = Stored(settings);
        EXPECT_EQ(RunInputSourceDialog(nullptr, settings, InputDeviceNames(), run), ok);
        if (!ok) {
            // Cancel leaves every compared value as it was.
            EXPECT_EQ(Stored(settings), before);
            continue;
        }
        // The data file is the source because it was clicked last, yet the wave file chosen on the
        // way is stored too.
        EXPECT_EQ(settings.InputSource, TelvarSettings::kDataFile);
        EXPECT_EQ(settings.WaveName, "pass.wav");
        EXPECT_EQ(settings.WavePath, wave);
        EXPECT_EQ(settings.RawName, "log.raw");
        EXPECT_EQ(settings.RawPath, data);
        EXPECT_EQ(settings.StartOffset, 30);
    }
}

TEST(InputSourceDialog, ShowsTheStoredDetectorAndStoresTheChosenOneOnlyOnOk)
{
    for (const int stored : {TelvarSettings::kStandardDetector, TelvarSettings::kCoherentDetector}) {
        SCOPED_TRACE(stored);
        TelvarSettings settings;
        settings.Detector = stored;
        ScriptedCommonDialogs common;
        CInputSourceDialog dialog(settings, {}, common);
        EXPECT_EQ(dialog.DetectorList()->currentIndex(), stored);
        EXPECT_EQ(dialog.DetectorList()->itemText(TelvarSettings::kStandardDetector), "Standard");
        EXPECT_EQ(dialog.DetectorList()->itemText(TelvarSettings::kCoherentDetector), "Coherent (more sensitive)");
        EXPECT_TRUE(dialog.DetectorList()->isEnabled());

        // 1 - stored gives the other of the two list positions.
        const int other = 1 - stored;
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(ok);
            DialogRun run;
            run.commonDialogs = &common;
            run.exec = [&](QDialog& d) {
                auto& shown = static_cast<CInputSourceDialog&>(d);
                shown.DetectorList()->setCurrentIndex(other);
                // activated is emitted by hand, as for the other lists, because setCurrentIndex
                // alone does not record the choice.
                emit shown.DetectorList()->activated(other);
                if (ok) shown.accept();
                else shown.reject();
                return shown.result();
            };
            // Each run works on its own copy, so the rejected run cannot affect the accepted one.
            TelvarSettings copy = settings;
            EXPECT_EQ(RunInputSourceDialog(nullptr, copy, {}, run), ok);
            EXPECT_EQ(copy.Detector, ok ? other : stored);
        }
    }
}

// The SDR's values: each kind takes the fields it uses, and a value the library would
// refuse is named and keeps the dialog open with nothing taken.
TEST(InputSourceDialog, TakesTheSdrValuesTheLibraryCanStartWith)
{
    // Each device pairs a display name with the argument string stored for it.
    const QVector<CSdrInputBox::Device> devices = {{"Generic RTL2832U", "driver=rtlsdr,serial=00000001"},
                                                   {"Airspy Mini", "driver=airspy"}};
    struct Case {
        int kind;
        const char *device, *server, *rate, *centre, *offset, *search, *gain;
        bool autoGain;
        QString message;
    };
    // Half the 2048000 rate is 1024000, the bound for both the offset and the search width. Gain
    // is checked only when automatic gain is off, the centre accepts notation like 145.8e6, and a
    // server may be given without a port.
    const Case cases[] = {
        {TelvarSettings::kSdrDevice, "Airspy Mini", "", "3000000", "145.8e6", "-20000", "6000", "", true, ""},
        {TelvarSettings::kSdrDevice, "driver=hackrf", "", "2000000", "437800000", "30000", "0", "40.5", false, ""},
        {TelvarSettings::kSdrServer, "", "sdr.local:1234", "1024000", "145800000", "0", "5000", "", true, ""},
        {TelvarSettings::kSdrServer, "", "[::1]", "1024000", "145800000", "0", "5000", "", true, ""},
        {TelvarSettings::kSdrDevice, " ", "", "2048000", "145800000", "0", "5000", "", true,
         "Please choose an SDR device. When none is listed, install the SoapySDR module of your SDR (such as "
         "soapysdr-module-rtlsdr) and open this dialog again, or receive from an rtl_tcp server."},
        {TelvarSettings::kSdrServer, "", "sdr.local:70000", "2048000", "145800000", "0", "5000", "", true,
         "Please enter the rtl_tcp server as host:port, such as 127.0.0.1:1234."},
        {TelvarSettings::kSdrServer, "", "127.0.0.1:1234", "7999", "145800000", "0", "5000", "", true,
         "Please enter a sample rate from 8000 to 100000000."},
        {TelvarSettings::kSdrDevice, "Airspy Mini", "", "2048000", "0", "0", "5000", "", true,
         "Please enter the frequency to tune the SDR to in Hz, such as 145800000 or 145.8e6."},
        {TelvarSettings::kSdrDevice, "Airspy Mini", "", "2048000", "145800000", "1024001", "5000", "", true,
         "Please enter where the carrier is expected from the centre in Hz, within half the sample rate (1024000 "
         "Hz) either side."},
        {TelvarSettings::kSdrDevice, "Airspy Mini", "", "2048000", "145800000", "0", "-1", "", true,
         "Please enter how far either side the carrier is searched for in Hz, from 0 to 1024000."},
        {TelvarSettings::kSdrDevice, "Airspy Mini", "", "2048000", "145800000", "0", "5000", "101", false,
         "Please enter a gain from 0 to 100 dB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.message.isEmpty() ? QString(c.device) + c.server : c.message).toStdString());
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        settings.InputSource = TelvarSettings::kSdr;
        CInputSourceDialog dialog(settings, {}, common, nullptr, devices);
        CSdrInputBox& box = *dialog.SdrBox();
        box.KindList()->setCurrentIndex(c.kind);
        box.DeviceList()->setEditText(c.device);
        box.ServerEdit()->setText(c.server);
        box.RateEdit()->setText(c.rate);
        box.CentreEdit()->setText(c.centre);
        box.OffsetEdit()->setText(c.offset);
        box.SearchEdit()->setText(c.search);
        box.AutoGainBox()->setChecked(c.autoGain);
        box.GainEdit()->setText(c.gain);
        // Entry 1 turns on rig correction, so SdrCorrectsRig shows whether the dialog's values
        // were taken.
        box.CorrectionList()->setCurrentIndex(1);
        dialog.accept();
        TelvarSettings stored;
        dialog.StoreTo(stored);
        if (!c.message.isEmpty()) {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(common.messages, QStringList{c.message});
            // After a refused accept, StoreTo gives the defaults: centre 0 and no rig correction.
            EXPECT_EQ(stored.SdrCentreHz, 0.0) << "nothing taken";
            EXPECT_FALSE(stored.SdrCorrectsRig);
            continue;
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(common.messages.isEmpty()) << common.messages.join('|').toStdString();
        EXPECT_EQ(stored.InputSource, TelvarSettings::kSdr);
        EXPECT_EQ(stored.SdrSource, c.kind);
        if (c.kind == TelvarSettings::kSdrDevice) {
            // a listed device by its arguments, another as typed
            EXPECT_EQ(stored.SdrDevice, QString(c.device) == "Airspy Mini" ? "driver=airspy" : c.device);
        } else {
            EXPECT_EQ(stored.SdrServer, c.server);
        }
        EXPECT_EQ(stored.SdrRateHz, QString(c.rate).toDouble());
        EXPECT_EQ(stored.SdrCentreHz, QString(c.centre).toDouble());
        EXPECT_EQ(stored.SdrOffsetHz, QString(c.offset).toDouble());
        EXPECT_EQ(stored.SdrSearchHz, QString(c.search).toDouble());
        EXPECT_EQ(stored.SdrAutoGain, c.autoGain);
        if (!c.autoGain) {
            EXPECT_EQ(stored.SdrGainDb, QString(c.gain).toDouble());
        }
        EXPECT_TRUE(stored.SdrCorrectsRig);
    }
}

// A recording: chosen by a file dialog, its layout taken from its name where the name
// says it; a SigMF recording's rate and centre come from its meta file.
TEST(InputSourceDialog, AnIqRecordingIsChosenWithItsLayout)
{
    struct Case {
        const char* name;
        int format;
        bool rateEnabled;
    };
    // The file suffix sets the layout regardless of case, as .CF32 shows. SigMF recordings take
    // their rate from the meta file, so the rate field is disabled for them.
    const Case cases[] = {{"pass.sigmf-meta", MV_IQ_SIGMF, false},
                          {"pass.sigmf-data", MV_IQ_SIGMF, false},
                          {"dongle.cu8", MV_IQ_CU8, true},
                          {"hackrf.cs8", MV_IQ_CS8, true},
                          {"capture.CF32", MV_IQ_CF32, true},
                          {"capture.iq", MV_IQ_CS16, true}}; // says nothing: the chosen layout stays
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCommonDialogs common;
        TelvarSettings settings;
        settings.InputSource = TelvarSettings::kSdr;
        settings.SdrSource = TelvarSettings::kSdrFile;
        settings.SdrFormat = MV_IQ_CS16;
        CInputSourceDialog dialog(settings, {}, common);
        CSdrInputBox& box = *dialog.SdrBox();
        // A recording source disables the device list and the gain.
        EXPECT_FALSE(box.DeviceList()->isEnabled());
        EXPECT_FALSE(box.GainEdit()->isEnabled()) << "a recording has no gain";
        common.files.push_back(QString("/data/") + c.name);
        box.FileButton()->click();
        // The label shows only the file name, without its folder.
        EXPECT_EQ(box.FileLabel()->text(), c.name);
        EXPECT_EQ(box.FormatList()->currentIndex(), c.format);
        EXPECT_EQ(box.RateEdit()->isEnabled(), c.rateEnabled);
        box.CentreEdit()->setText("0"); // a recording may name its own
        // Unlike a live device, a recording is accepted with centre 0.
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << common.messages.join('|').toStdString();
        TelvarSettings stored;
        dialog.StoreTo(stored);
        EXPECT_EQ(stored.SdrFile, QString("/data/") + c.name);
        EXPECT_EQ(stored.SdrFormat, c.format);
    }

    // no recording chosen yet
    ScriptedCommonDialogs common;
    TelvarSettings settings;
    settings.InputSource = TelvarSettings::kSdr;
    settings.SdrSource = TelvarSettings::kSdrFile;
    CInputSourceDialog dialog(settings, {}, common);
    // Accept is refused until a recording has been chosen.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(common.messages, QStringList{"Please select the IQ recording to receive."});
}
