/*
 * Runs the real main window on recordings made by the synthesizer command: a wave file, audio sent
 * as UDP datagrams, and IQ samples played by a SoapySDR test device. Each test fills a
 * CTelvarDoc's settings with paths in a temporary store, then builds and shows a CMainFrame. It
 * starts receiving through the CTelvarView and lets the event loop run until a state, a counter
 * text or a flag turns up, or a minute passes. It then checks indicator texts, the block counter,
 * status texts and tool tips, and that RecordingNotices took no error.
 */
#include "LibraryCalls.h"
#include "MainFrame.h"
#include "PageWindow.h"
#include "ReceiveStateText.h"
#include "SdrInputBox.h"
#include "TelvarDoc.h"
#include "TelvarView.h"
#include "UiTestSupport.h"

#include "IqTestSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

TEST(EndToEnd, SynthesizedRecordingThroughTheView)
{
    uitest::TempStore store;
    const std::string wave = store.File(QStringLiteral("pass.wav")).toStdString();
    std::string output;
    // The command's stderr is folded into output, so a failed synthesis shows why in the assertion
    // message.
    ASSERT_EQ(testsupport::RunCommand(std::string(TELVAR_SYNTH) + " --blocks A '" + wave + "' 2>&1", &output), 0)
        << output;

    uitest::RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.Settings().InputSource = TelvarSettings::kWaveFile;
    doc.Settings().WavePath = QString::fromStdString(wave);
    doc.Settings().TelemPath = store.Folder() + QLatin1Char('/');
    CMainFrame frame(doc, store.Store(), notices);
    frame.InitialUpdateAndShow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CTelvarView& view = frame.View();

    QStringList states; // the indicator's texts as they change
    // The indicator's text is followed through windowTitleChanged; a text equal to the last one
    // kept is dropped, so states holds each change once.
    QObject::connect(&view.Indicator(), &QWidget::windowTitleChanged, [&states](const QString& text) {
        if (states.isEmpty() || states.last() != text) states << text;
    });
    QLabel* fileStatus = frame.findChild<QLabel*>(QStringLiteral("fileStatus"));
    QStringList fileTexts;

    // With a wave file as the input this starts receiving, and the stop icon is checked straight
    // after.
    view.ToggleReceive(); // F12
    ASSERT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(view.ShowsStopIcon());

    QElapsedTimer timer;
    timer.start();
    // Both must hold: CRC Ok seen at some point and the document stopped; otherwise the loop ends
    // after 60 s, each pass handling up to 20 ms of events.
    while (!(states.contains(QStringLiteral("CRC Ok")) && doc.State() == ReceiveState::kStopped) &&
           timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Progress texts are sampled between passes, so a text shown only briefly can be missed;
        // each distinct text is kept once.
        if (!fileStatus->text().isEmpty() && !fileTexts.contains(fileStatus->text())) fileTexts << fileStatus->text();
    }

    const QStringList expected = {QStringLiteral("Looking for Signal"), QStringLiteral("Searching for Sync"),
                                  QStringLiteral("Reading Block"), QStringLiteral("CRC Ok"), QStringLiteral("Stopped")};
    // The expected texts need only appear in order, with others between: Looking, Searching,
    // Looking, Searching, Reading, CRC Ok, Stopped still brings next to 5.
    int next = 0;
    for (const QString& state : states)
        if (next < expected.size() && state == expected[next]) ++next;
    EXPECT_EQ(next, expected.size()) << states.join(QStringLiteral(" > ")).toStdString();
    // Whatever came between, the last text must be Stopped.
    EXPECT_EQ(states.last(), QStringLiteral("Stopped"));
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    EXPECT_FALSE(view.ShowsStopIcon());

    EXPECT_EQ(uitest::TextOf(&frame, "blockCounter"), QStringLiteral("1/1 = 100%"));
    ASSERT_FALSE(fileTexts.isEmpty());
    // Every progress text seen must have the form N% Complete, such as 37% Complete.
    for (const QString& text : fileTexts)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+% Complete$")).match(text).hasMatch())
            << text.toStdString();
    EXPECT_EQ(uitest::TextOf(&frame, "centreFrequency"), QStringLiteral("1600 Hz"));

    // Page 1 opens the page window, whose text must hold the main status heading.
    view.SelectPage(1);
    ASSERT_NE(view.PageWindow(), nullptr);
    EXPECT_TRUE(view.PageWindow()->toPlainText().contains(QStringLiteral("M A I N    S T A T U S")));
    EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    frame.close();
}

// A weak recording (Eb/N0 9.5 dB) that the standard detector cannot decode: the
// detector chosen in the settings is the one the library runs.
TEST(EndToEnd, TheDetectorInTheSettingsDecidesWhetherAWeakRecordingComesThrough)
{
    uitest::TempStore store;
    const std::string wave = store.File(QStringLiteral("weak.wav")).toStdString();
    std::string output;
    ASSERT_EQ(testsupport::RunCommand(std::string(TELVAR_SYNTH) + " --blocks A --ebn0 9.5 --amplitude 4000 --seed 2 '" +
                                          wave + "' 2>&1",
                                      &output),
              0)
        << output;

    struct Case {
        int detector;
        const char* counter;
    } cases[] = {{TelvarSettings::kStandardDetector, "0/1 = 0%"}, {TelvarSettings::kCoherentDetector, "1/1 = 100%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detector);
        uitest::RecordingNotices notices;
        CTelvarDoc doc(&notices);
        doc.Settings().InputSource = TelvarSettings::kWaveFile;
        doc.Settings().WavePath = QString::fromStdString(wave);
        doc.Settings().TelemPath = store.Folder() + QLatin1Char('/');
        doc.Settings().Detector = c.detector;
        CMainFrame frame(doc, store.Store(), notices);
        frame.InitialUpdateAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

        frame.View().ToggleReceive();
        QElapsedTimer timer;
        timer.start();
        // Only the Stopped state is awaited, which the wave input reaches on its own, as the first
        // test also expects.
        while (doc.State() != ReceiveState::kStopped && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(uitest::TextOf(&frame, "blockCounter"), QString::fromLatin1(c.counter));
        EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
        frame.close();
    }
}

} // namespace

namespace {

// Waits, processing the window's events, until done() (or a minute has passed).
bool ProcessEventsUntil(const std::function<bool()>& done)
{
    // Each try handles up to 20 ms of events before testing done, so notifications posted to the
    // window are seen by the condition.
    return testsupport::Eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    });
}

// A pass streamed as gqrx streams it (48000 samples/s, 1472-byte datagrams, at the
// pace of the audio) to the port the library chose: the view receives its block,
// shows the datagrams, says when no audio arrives and goes on when it does again.
TEST(EndToEnd, UdpAudioThroughTheView)
{
    uitest::TempStore store;
    const std::string wave = store.File(QStringLiteral("pass.wav")).toStdString();
    const std::string raw = store.File(QStringLiteral("pass.raw")).toStdString();
    std::string output;
    // sox turns the wave file into bare signed 16-bit mono samples at 48000 Hz: 2 bytes a sample,
    // 96000 bytes a second of audio.
    ASSERT_EQ(testsupport::RunCommand(std::string(TELVAR_SYNTH) + " --blocks A --lead-in 0.4 --gap 1 '" + wave +
                                          "' && sox '" + wave + "' -t raw -e signed -b 16 -r 48000 -c 1 '" + raw + "'",
                                      &output),
              0)
        << output;
    const std::vector<uint8_t> audio = testsupport::ReadFileBytes(raw);

    uitest::RecordingNotices notices;
    CTelvarDoc doc(&notices);
    doc.Settings().InputSource = TelvarSettings::kNetworkAudio;
    doc.Settings().NetAudioPort = 0; // the system chooses
    doc.Settings().TelemPath = store.Folder() + QLatin1Char('/');
    CMainFrame frame(doc, store.Store(), notices);
    frame.InitialUpdateAndShow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CTelvarView& view = frame.View();
    view.StartAtLaunch();
    ASSERT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(view.ShowsStopIcon());
    int port = 0;
    // The library reports the port the system chose; the datagrams are addressed to it.
    ASSERT_EQ(fnGetNetworkAudioStatus(&port, nullptr, nullptr), 1);

    std::atomic<bool> sent{false};
    // Sending runs on its own thread so that this thread keeps processing the window's events
    // while the audio arrives.
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        size_t bytes = 0;
        testsupport::SendInDatagrams(port, audio, 1472, [&] {
            const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Pacing: another datagram is refused while the bytes sent exceed what the elapsed
            // time allows, e.g. 0.5 s after the start at most 48000 bytes; otherwise 1472 more
            // bytes are counted and it may go.
            if (bytes > due * 48000 * 2) return false;
            bytes += 1472;
            return true;
        });
        // Atomic, because the main thread reads it in the wait below.
        sent = true;
    });
    // The block must be counted first; the thread is joined only once it has set sent.
    ASSERT_TRUE(ProcessEventsUntil([&] { return uitest::TextOf(&frame, "blockCounter") == "1/1 = 100%"; }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return sent.load(); }));
    sender.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return doc.State() == ReceiveState::kNoAudio; }))
        << "two seconds after the last datagram";
    EXPECT_EQ(StatusPaneText(doc.State()), QStringLiteral(" No audio arriving "));
    const QLabel* fileStatus = frame.findChild<QLabel*>(QStringLiteral("fileStatus"));
    // The count is rounded up, since the last datagram may be short: 2945 bytes make 3 datagrams.
    EXPECT_EQ(fileStatus->toolTip(), QStringLiteral("UDP port %1: %2 datagrams, 0.0 s of audio dropped")
                                         .arg(port)
                                         .arg((audio.size() + 1471) / 1472));
    EXPECT_EQ(fileStatus->text(), QString()) << "nothing dropped, nothing recorded";

    // a second of audio later, receiving goes on
    const std::vector<uint8_t> more(audio.begin(), audio.begin() + 48000 * 2);
    // Sent at once, without a pacing callback.
    ASSERT_TRUE(testsupport::SendInDatagrams(port, more, 1472));
    ASSERT_TRUE(ProcessEventsUntil([&] { return doc.State() != ReceiveState::kNoAudio; }));
    EXPECT_NE(doc.State(), ReceiveState::kStopped);
    // Toggling while receiving stops at once: the state is Stopped without any events processed.
    view.ToggleReceive();
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    frame.close();
}

// An SDR through SoapySDR (the tests' device module playing a recording): the
// dialog's device list, the device set as chosen, the block, the whole band above the
// audio and a click in it that tunes the SDR.
TEST(EndToEnd, SdrDeviceThroughTheView)
{
    testsupport::UseSoapyTestModule();
    uitest::TempStore store;
    const std::string wave = store.File(QStringLiteral("pass.wav")).toStdString();
    const std::string samples = store.File(QStringLiteral("pass.cu8")).toStdString();
    const std::string log = store.File(QStringLiteral("device.log")).toStdString();
    std::string output;
    ASSERT_EQ(
        testsupport::RunCommand(std::string(TELVAR_SYNTH) + " --blocks A --lead-in 0.4 '" + wave + "' 2>&1", &output),
        0)
        << output;
    // 4.8 kHz beside where the carrier is expected
    ASSERT_EQ(
        testsupport::WriteIqFromAudio(wave, samples, "--rate 250000 --format cu8 --carrier 104800 --ebn0 20", &output),
        0)
        << output;
    // The test device module must be the first device in the list the library offers.
    const QVector<CSdrInputBox::Device> devices = CSdrInputBox::LibraryDevices();
    ASSERT_FALSE(devices.isEmpty());
    EXPECT_EQ(devices.front().label, QStringLiteral("Telvar test file player"));

    // the library's own calls, the tuning noted on its way
    std::vector<double> tuned;
    LibraryCalls calls;
    // Each tuning is recorded and then passed to the library's own fnTuneIq, so the SDR is still
    // tuned.
    calls.tuneIq = [&tuned](double hz) {
        tuned.push_back(hz);
        return fnTuneIq(hz);
    };
    // The calls stay installed while library is in scope, which covers the rest of the test.
    const ScopedLibraryCalls library(calls);

    uitest::RecordingNotices notices;
    CTelvarDoc doc(&notices);
    TelvarSettings& s = doc.Settings();
    s.InputSource = TelvarSettings::kSdr;
    s.SdrSource = TelvarSettings::kSdrDevice;
    // The device string gives the test module its sample file and a log path; the log is read
    // below for the settings the device was given.
    s.SdrDevice = QString::fromStdString("driver=telvarfile,rate=250000,file=" + samples + ",log=" + log);
    s.SdrRateHz = 250000;
    s.SdrCentreHz = 145.8e6;
    s.SdrOffsetHz = 100000;
    s.SdrAutoGain = false;
    s.SdrGainDb = 30;
    s.TelemPath = store.Folder() + QLatin1Char('/');
    CMainFrame frame(doc, store.Store(), notices);
    frame.InitialUpdateAndShow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CTelvarView& view = frame.View();
    view.StartAtLaunch(); // a live input
    ASSERT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return uitest::TextOf(&frame, "blockCounter") == "1/1 = 100%"; }));

    QFile settingsGiven(QString::fromStdString(log));
    ASSERT_TRUE(settingsGiven.open(QIODevice::ReadOnly));
    const QString given = QString::fromUtf8(settingsGiven.readAll());
    // Each setting above must reach the device: the rate, the centre frequency, manual gain and 30
    // dB.
    for (const char* line : {"rate 250000", "frequency 145800000", "gain mode manual", "gain 30"})
        EXPECT_TRUE(given.contains(QLatin1String(line))) << line << " in " << given.toStdString();
    // 145.8 MHz plus the 100 kHz offset puts the listening frequency at 145.9 MHz.
    EXPECT_TRUE(frame.findChild<QLabel*>(QStringLiteral("fileStatus"))
                    ->toolTip()
                    .startsWith(QStringLiteral("SDR at 145.800000 MHz, 0.250 MS/s: listening on 145.9")));

    ASSERT_TRUE(view.ShowsWidePlot());
    const QRect wide = view.WidePlotArea();
    ASSERT_FALSE(wide.isEmpty());
    // The wide plot must end above the bottom of the page area, leaving room for the audio plot
    // below.
    EXPECT_LT(wide.bottom(), view.PageArea().bottom()) << "the audio plot below it";
    // a quarter across the band: 62.5 kHz below the centre
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(wide.left() + (wide.width() - 1) / 4, wide.center().y()));
    ASSERT_FALSE(notices.statusNotices.isEmpty());
    EXPECT_TRUE(notices.statusNotices.last().startsWith(QStringLiteral("Tuned to 145.73")))
        << notices.statusNotices.last().toStdString();
    ASSERT_EQ(tuned.size(), 1u);
    // The band runs from 145.675 to 145.925 MHz, so a quarter across is about 145.7375 MHz; the 2
    // kHz tolerance covers the rounding of (width - 1) / 4 to a column.
    EXPECT_NEAR(tuned[0], 145.8e6 - 62.5e3, 2e3);

    view.ToggleReceive();
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    notices.statusNotices.clear();
    QTest::mouseClick(&view, Qt::LeftButton, {}, wide.center());
    // Once stopped, a click in the band gives exactly this one notice.
    EXPECT_EQ(notices.statusNotices, QStringList{QStringLiteral("Click the SDR's band to tune while it is received.")});
    EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    frame.close();
}

} // namespace
