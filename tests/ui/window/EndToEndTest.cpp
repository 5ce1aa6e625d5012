#include "MainFrame.h"
#include "PageWindow.h"
#include "ReceiveStateText.h"
#include "TelvarDoc.h"
#include "TelvarView.h"
#include "UiTestSupport.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

TEST(EndToEnd, SynthesizedRecordingThroughTheView)
{
    uitest::TempStore store;
    const std::string wave = store.File(QStringLiteral("pass.wav")).toStdString();
    std::string output;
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
    QObject::connect(&view.Indicator(), &QWidget::windowTitleChanged, [&states](const QString& text) {
        if (states.isEmpty() || states.last() != text) states << text;
    });
    QLabel* fileStatus = frame.findChild<QLabel*>(QStringLiteral("fileStatus"));
    QStringList fileTexts;

    view.ToggleReceive(); // F12
    ASSERT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(view.ShowsStopIcon());

    QElapsedTimer timer;
    timer.start();
    while (!(states.contains(QStringLiteral("CRC Ok")) && doc.State() == ReceiveState::kStopped) &&
           timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!fileStatus->text().isEmpty() && !fileTexts.contains(fileStatus->text())) fileTexts << fileStatus->text();
    }

    const QStringList expected = {QStringLiteral("Looking for Signal"), QStringLiteral("Searching for Sync"),
                                  QStringLiteral("Reading Block"), QStringLiteral("CRC Ok"), QStringLiteral("Stopped")};
    int next = 0;
    for (const QString& state : states)
        if (next < expected.size() && state == expected[next]) ++next;
    EXPECT_EQ(next, expected.size()) << states.join(QStringLiteral(" > ")).toStdString();
    EXPECT_EQ(states.last(), QStringLiteral("Stopped"));
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    EXPECT_FALSE(view.ShowsStopIcon());

    EXPECT_EQ(uitest::TextOf(&frame, "blockCounter"), QStringLiteral("1/1 = 100%"));
    ASSERT_FALSE(fileTexts.isEmpty());
    for (const QString& text : fileTexts)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+% Complete$")).match(text).hasMatch())
            << text.toStdString();
    EXPECT_EQ(uitest::TextOf(&frame, "centreFrequency"), QStringLiteral("1600 Hz"));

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
    ASSERT_EQ(fnGetNetworkAudioStatus(&port, nullptr, nullptr), 1);

    std::atomic<bool> sent{false};
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        size_t bytes = 0;
        testsupport::SendInDatagrams(port, audio, 1472, [&] {
            const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (bytes > due * 48000 * 2) return false;
            bytes += 1472;
            return true;
        });
        sent = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return uitest::TextOf(&frame, "blockCounter") == "1/1 = 100%"; }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return sent.load(); }));
    sender.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return doc.State() == ReceiveState::kNoAudio; }))
        << "two seconds after the last datagram";
    EXPECT_EQ(StatusPaneText(doc.State()), QStringLiteral(" No audio arriving "));
    const QLabel* fileStatus = frame.findChild<QLabel*>(QStringLiteral("fileStatus"));
    EXPECT_EQ(fileStatus->toolTip(), QStringLiteral("UDP port %1: %2 datagrams, 0.0 s of audio dropped")
                                         .arg(port)
                                         .arg((audio.size() + 1471) / 1472));
    EXPECT_EQ(fileStatus->text(), QString()) << "nothing dropped, nothing recorded";

    // a second of audio later, receiving goes on
    const std::vector<uint8_t> more(audio.begin(), audio.begin() + 48000 * 2);
    ASSERT_TRUE(testsupport::SendInDatagrams(port, more, 1472));
    ASSERT_TRUE(ProcessEventsUntil([&] { return doc.State() != ReceiveState::kNoAudio; }));
    EXPECT_NE(doc.State(), ReceiveState::kStopped);
    view.ToggleReceive();
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
    frame.close();
}

} // namespace
