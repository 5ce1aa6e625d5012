#include "MainFrame.h"
#include "DopplerControls.h"
#include "InputSourceDialog.h"
#include "LibraryCalls.h"
#include "OutputSetupDialog.h"
#include "PageWindow.h"
#include "ReceiveStateText.h"
#include "RigSetupDialog.h"
#include "ScriptedCommonDialogs.h"
#include "TelvarDoc.h"
#include "TelvarView.h"
#include "UiTestSupport.h"
#include "WindowNotices.h"
#include "WindowPlacement.h"

#include "moravel.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

class MainFrameTest : public testing::Test {
protected:
    MainFrameTest() : doc(&notices) { doc.Settings().InputSource = TelvarSettings::kDataFile; }

    std::unique_ptr<CMainFrame> Open()
    {
        auto frame = std::make_unique<CMainFrame>(doc, store.Store(), notices);
        frame->InitialUpdateAndShow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }
    QString StoredPlacement() { return store.Store().value(QStringLiteral("WindowPos/WindowPos")).toString(); }

    uitest::TempStore store;
    uitest::RecordingNotices notices;
    CTelvarDoc doc;
};

TEST_F(MainFrameTest, PlacementWithAlwaysOnTopSurvivesARestart)
{
    const QString text = QStringLiteral("32768:1:-1:-1:-1:-1:100:120:1100:920");
    store.Store().setValue(QStringLiteral("WindowPos/WindowPos"), text);
    {
        auto frame = Open();
        EXPECT_TRUE(frame->AlwaysOnTop());
        EXPECT_TRUE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(frame->size(), QSize(1000, 800));
        frame->close();
    }
    EXPECT_EQ(StoredPlacement(), text);

    {
        auto frame = Open(); // switched off: bit 15 leaves the stored flags
        for (QAction* action : frame->findChildren<QAction*>())
            if (action->text() == QStringLiteral("&Always on Top")) action->trigger();
        EXPECT_FALSE(frame->AlwaysOnTop());
        EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        frame->close();
    }
    EXPECT_EQ(StoredPlacement(), QStringLiteral("0:1:-1:-1:-1:-1:100:120:1100:920"));
}

TEST_F(MainFrameTest, MaximisedWindowKeepsItsNormalRectangle)
{
    store.Store().setValue(QStringLiteral("WindowPos/WindowPos"), QStringLiteral("2:3:-1:-1:-1:-1:50:60:650:560"));
    auto frame = Open();
    EXPECT_TRUE(frame->isMaximized());
    frame->close();
    EXPECT_EQ(StoredPlacement(), QStringLiteral("2:3:-1:-1:-1:-1:50:60:650:560"));
}

TEST_F(MainFrameTest, BadPlacementTextsGiveTheDefaultPlacement)
{
    for (const char* text : {"", "1:2:3", "0:1:-1:-1:-1:-1:100:120:740", "32768:x:1:1:1:1:1:1:1:1"}) {
        store.Store().setValue(QStringLiteral("WindowPos/WindowPos"), QLatin1String(text));
        auto frame = Open();
        EXPECT_FALSE(frame->HasStoredPlacement()) << text;
        EXPECT_FALSE(frame->AlwaysOnTop()) << text;
        frame->close();
    }
}

TEST_F(MainFrameTest, StartFailureMessageIsCentredOnTheWindow)
{
    doc.Settings().InputSource = TelvarSettings::kSoundCard;
    doc.Settings().SoundDevice = 999; // no such device: the start at launch fails with a message
    for (const char* placement : {"", "0:1:-1:-1:-1:-1:300:200:1100:800"}) {
        SCOPED_TRACE(placement);
        store.Store().setValue(QStringLiteral("WindowPos/WindowPos"), QLatin1String(placement));
        CWindowNotices boxes;
        CMainFrame frame(doc, store.Store(), boxes);
        boxes.SetWindow(&frame);
        frame.InitialUpdateAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        const QList<QMessageBox*> shown = frame.findChildren<QMessageBox*>();
        ASSERT_EQ(shown.size(), 1);
        const QPoint offset = shown[0]->frameGeometry().center() - frame.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 20) << offset.x() << ", " << offset.y();
        shown[0]->close();
        frame.close();
    }
}

TEST(WindowPlacementText, ReadsNumbersTheWayCDoes)
{
    WindowPlacement placement;
    bool onTop = false;
    ASSERT_TRUE(placement.FromText(QStringLiteral("0x8002:03:-1:-1:-1:-1:010:0x10:700:600"), &onTop));
    EXPECT_TRUE(onTop);
    EXPECT_EQ(placement.flags, 2); // bit 15 never reaches the platform's flags
    EXPECT_EQ(placement.showCommand, 3);
    EXPECT_EQ(placement.left, 8);
    EXPECT_EQ(placement.top, 16);
    EXPECT_EQ(placement.ToText(false), QStringLiteral("2:3:-1:-1:-1:-1:8:16:700:600"));
}

TEST_F(MainFrameTest, ToolBarIsHiddenOnTheFirstRunThenRemembered)
{
    {
        auto frame = Open();
        QToolBar* toolBar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
        EXPECT_FALSE(toolBar->isVisible());
        toolBar->show();
        frame->close();
    }
    auto frame = Open();
    EXPECT_TRUE(frame->findChild<QToolBar*>(QStringLiteral("toolBar"))->isVisible());
    frame->close();
}

TEST_F(MainFrameTest, TheToolBarGivesBackTheHeightItTookAndTheIdleMessageHasRoom)
{
    auto frame = Open();
    QStatusBar* status = frame->statusBar();
    EXPECT_GE(status->width() - status->sizeHint().width(),
              status->fontMetrics().horizontalAdvance(QStringLiteral("Vantor Telemetry Receiver")))
        << "the idle message beside the panes";
    QToolBar* toolBar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
    const int before = frame->height();
    const QRect pageArea = frame->View().PageArea();
    toolBar->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->height() > before; }, 5000)) << "at its smallest it grows";
    toolBar->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->height() == before; }, 5000)) << frame->height();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->View().PageArea(), pageArea);
}

TEST_F(MainFrameTest, ViewKeysActWhileThePageWindowHasFocus)
{
    doc.Settings().SelectedTab = 1;
    doc.Settings().RigMode = 0x80;
    auto frame = Open();
    CTelvarView& view = frame->View();
    CPageWindow* page = view.PageWindow();
    ASSERT_NE(page, nullptr);
    page->setFocus();

    QTest::keyClick(page, Qt::Key_F8);
    EXPECT_EQ(doc.Settings().SelectedTab, 7);
    EXPECT_EQ(view.PageWindow(), page);

    QTest::keyClick(page, Qt::Key_Left); // the rate steps even with its controls hidden
    EXPECT_EQ(view.Doppler().RateHzPerS(), -1);
    QTest::keyClick(page, Qt::Key_Up);
    EXPECT_EQ(view.Doppler().RateHzPerS(), 0);

    QTest::keyClick(page, Qt::Key_F1); // the page window goes while its key is on the way
    EXPECT_EQ(doc.Settings().SelectedTab, 0);
    EXPECT_EQ(view.PageWindow(), nullptr);

    QTest::keyClick(frame.get(), Qt::Key_F5); // no focus widget: the frame gets the key
    EXPECT_EQ(doc.Settings().SelectedTab, 4);
    frame->close();
    fnSetRigCtrlOptions(0, 0, 1600, 1, 0x30001, 10);
}

TEST(StatusPanes, ClockAndStateTexts)
{
    EXPECT_EQ(CMainFrame::ClockText(QDateTime(QDate(2026, 12, 9), QTime(3, 5, 7), Qt::UTC)),
              QStringLiteral(" 9 Dec 2026     3:05:07 UTC "));
    EXPECT_EQ(CMainFrame::ClockText(QDateTime(QDate(2001, 6, 16), QTime(14, 36, 45), Qt::UTC)),
              QStringLiteral(" 16 Jun 2001     14:36:45 UTC "));
    const char* const states[] = {
        "Stopped", " Looking for Signal ", " Searching for Sync ", "    Reading Block   ", "", "",
        "",        " CPU too slow ",       " No audio arriving "};
    for (int state = 0; state < 9; ++state)
        EXPECT_EQ(StatusPaneText(static_cast<ReceiveState>(state)).toStdString(), states[state]) << state;
}

TEST(StatusPanes, TheSourceAndItsDetector)
{
    TelvarSettings s;
    struct Case {
        int source;
        int detector;
        QString soundCard;
        QString text;
    } cases[] = {
        {TelvarSettings::kNetworkAudio, TelvarSettings::kCoherentDetector, "", "UDP 127.0.0.1:7355 \u00B7 coherent"},
        {TelvarSettings::kWaveFile, TelvarSettings::kStandardDetector, "", "pass.flac \u00B7 standard"},
        {TelvarSettings::kSoundCard, TelvarSettings::kStandardDetector, "", "Sound card: default \u00B7 standard"},
        {TelvarSettings::kSoundCard, TelvarSettings::kCoherentDetector, "USB Audio",
         "Sound card: USB Audio \u00B7 coherent"},
        {TelvarSettings::kDataFile, TelvarSettings::kCoherentDetector, "", "Log replay: T240301@G4XYZ.raw"},
    };
    s.WavePath = "/recordings/pass.flac";
    s.RawPath = "/logs/T240301@G4XYZ.raw";
    for (const Case& c : cases) {
        s.InputSource = c.source;
        s.Detector = c.detector;
        EXPECT_EQ(CMainFrame::SourceText(s, c.soundCard), c.text);
    }
    s.InputSource = TelvarSettings::kNetworkAudio;
    s.NetAudioAddress = "::1";
    EXPECT_EQ(CMainFrame::SourceText(s, ""), "UDP [::1]:7355 \u00B7 coherent");

    // an SDR: where its samples come from, and where it is tuned when that is known
    s.InputSource = TelvarSettings::kSdr;
    const struct {
        int kind;
        double centreHz;
        QString text;
    } sdrCases[] = {
        {TelvarSettings::kSdrDevice, 145.8e6, "SDR driver=rtlsdr at 145.800 MHz \u00B7 coherent"},
        {TelvarSettings::kSdrServer, 437.8e6, "SDR rtl_tcp 127.0.0.1:1234 at 437.800 MHz \u00B7 coherent"},
        {TelvarSettings::kSdrFile, 0.0, "SDR pass.sigmf-meta \u00B7 coherent"},
    };
    s.SdrDevice = "driver=rtlsdr";
    s.SdrFile = "/passes/pass.sigmf-meta";
    for (const auto& c : sdrCases) {
        s.SdrSource = c.kind;
        s.SdrCentreHz = c.centreHz;
        EXPECT_EQ(CMainFrame::SourceText(s, ""), c.text);
    }

    EXPECT_EQ(CMainFrame::LevelText(-23.4, false), " -23 dBFS ");
    EXPECT_EQ(CMainFrame::LevelText(-51.6, true), " -52 dBFS too quiet ");
    EXPECT_EQ(CMainFrame::QuietInputNotice(-41.0), "");
    EXPECT_EQ(CMainFrame::QuietInputNotice(-51.6),
              "Input level about -52 dBFS: raise the audio gain or use the coherent detector");
}

} // namespace

TEST_F(MainFrameTest, TheStatusBarShowsTheSourceTheLevelAndLongNoticesWhole)
{
    double levelDbfs = -52.0;
    int tooQuiet = 1;
    LibraryCalls calls;
    calls.getInputLevel = [&](double* level, int* quiet) {
        *level = levelDbfs;
        *quiet = tooQuiet;
        return 1;
    };
    calls.getRigStatus = [](long long*, long long*, char*, int) { return 0; };
    calls.startNetworkReceive = [](MvWindow*, const char*, int, int, int, int, int) { return 0; };
    calls.stopReceive = [] {};
    const ScopedLibraryCalls library(calls);
    doc.Settings().InputSource = TelvarSettings::kNetworkAudio;
    doc.Settings().NetAudioAddress = "127.0.0.1";
    doc.Settings().NetAudioPort = 7355;
    doc.Settings().Detector = TelvarSettings::kStandardDetector;
    auto frame = Open();
    frame->View().StopReceive();
    QLabel* source = frame->findChild<QLabel*>(QStringLiteral("sourcePane"));
    QLabel* level = frame->findChild<QLabel*>(QStringLiteral("levelPane"));
    ASSERT_TRUE(source && level);
    frame->UpdateStatusBar();
    EXPECT_EQ(source->text(), " UDP 127.0.0.1:7355 \u00B7 standard ");
    EXPECT_GE(source->width(), source->fontMetrics().horizontalAdvance(source->text())) << "sized to its text";
    EXPECT_FALSE(level->isVisible()) << "no level while stopped";

    doc.SetReceiveState(ReceiveState::kLookingForSignal);
    const QString notice = "Input level about -52 dBFS: raise the audio gain or use the coherent detector";
    frame->UpdateStatusBar(); // the first reading of a start may cover less than a second
    EXPECT_TRUE(level->isVisible());
    EXPECT_EQ(level->text(), " -52 dBFS too quiet ");
    EXPECT_FALSE(notices.statusNotices.contains(notice));
    frame->UpdateStatusBar();
    frame->UpdateStatusBar();
    EXPECT_EQ(notices.statusNotices.count(notice), 1) << "told once";
    EXPECT_EQ(level->toolTip(), notice);

    doc.SetReceiveState(ReceiveState::kNoAudio);
    frame->UpdateStatusBar();
    EXPECT_FALSE(level->isVisible()) << "silence while nothing arrives is no level";

    doc.SetReceiveState(ReceiveState::kLookingForSignal);
    doc.Settings().Detector = TelvarSettings::kCoherentDetector; // it does not mind the level
    notices.statusNotices.clear();
    for (int second = 0; second < 3; ++second) frame->UpdateStatusBar();
    EXPECT_TRUE(notices.statusNotices.isEmpty());
    EXPECT_EQ(level->text(), " -52 dBFS ");
    EXPECT_EQ(source->text(), " UDP 127.0.0.1:7355 \u00B7 coherent ");

    // a notice wider than the message pane can be read whole
    const QString longNotice =
        QStringLiteral("Rig control: no answer from 127.0.0.1:4600 (Connection refused); receiving goes on, "
                       "retrying every 3 s");
    frame->statusBar()->showMessage(longNotice);
    EXPECT_EQ(frame->statusBar()->toolTip(), longNotice);
    frame->statusBar()->clearMessage();
    EXPECT_EQ(frame->statusBar()->toolTip(), QString());
    doc.SetReceiveState(ReceiveState::kStopped);
}

TEST_F(MainFrameTest, ABlocksEbN0ReachesTheStatusBarAndTheHistory)
{
    std::vector<uint8_t> fetched = uitest::FixtureBlock('a');
    int estimateAnswer = 1;
    double estimateDb = 12.34;
    LibraryCalls calls;
    calls.getDataBlock = [&](unsigned char* block) {
        std::copy(fetched.begin(), fetched.end(), block);
        return 1;
    };
    calls.getBlockEbN0 = [&](double* ebN0Db) {
        if (estimateAnswer == 1) *ebN0Db = estimateDb;
        return estimateAnswer;
    };
    calls.getRigStatus = [](long long*, long long*, char*, int) { return 0; };
    const ScopedLibraryCalls library(calls);
    doc.Settings().InputSource = TelvarSettings::kWaveFile; // received, not replayed from a log
    doc.SetDateSource([] { return QDate(2001, 6, 16); });
    doc.Settings().TelemPath = store.Folder() + QLatin1Char('/');
    doc.Settings().Callsign = QStringLiteral("G4XYZ");
    doc.Settings().LogHistory = true;
    auto frame = Open();
    QLabel* quality = frame->findChild<QLabel*>(QStringLiteral("qualityPane"));
    ASSERT_NE(quality, nullptr);
    frame->UpdateStatusBar();
    EXPECT_FALSE(quality->isVisible()) << "no block yet";

    frame->View().OnBlockReady();
    frame->UpdateStatusBar();
    EXPECT_TRUE(quality->isVisible());
    EXPECT_EQ(quality->text(), " Eb/N0 12.3 dB ");

    estimateAnswer = 0; // a library that cannot tell
    frame->View().OnBlockReady();
    frame->UpdateStatusBar();
    EXPECT_FALSE(quality->isVisible());

    QFile history(store.File(QStringLiteral("T010616@G4XYZ.csv")));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(history.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(",ebn0_db"));
    EXPECT_TRUE(lines[1].endsWith(",12.3")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(',')) << "unknown: empty" << lines[2].toStdString();
}

TEST_F(MainFrameTest, TheSharingAndOrbitPanesSitInTheStatusBarWhileSet)
{
    LibraryCalls calls;
    calls.getRigStatus = [](long long*, long long*, char*, int) { return 0; };
    const ScopedLibraryCalls library(calls);
    TelvarSettings& s = doc.Settings();
    s.TelemPath = store.Folder() + QLatin1Char('/');
    s.StationLatitude = QStringLiteral("49.73145");
    s.StationLongitude = QStringLiteral("8.95564W");
    s.ShareTelemetry = true;
    s.SidsUrl = QStringLiteral("http://op:hunter2@127.0.0.1:9/sids");
    s.NoradId = 25544;
    s.TleFile = QStringLiteral(TELVAR_SOURCE_DIR "/tests/orbit/fixtures/iss.tle");
    ASSERT_EQ(doc.ApplySharing(), QString());
    ASSERT_EQ(doc.ApplyOrbit(), QString());
    auto frame = Open();
    frame->UpdateStatusBar();
    QLabel* sharing = frame->findChild<QLabel*>(QStringLiteral("sharingPane"));
    QLabel* orbit = frame->findChild<QLabel*>(QStringLiteral("orbitPane"));
    ASSERT_TRUE(sharing && orbit);
    for (QLabel* pane : {sharing, orbit}) {
        EXPECT_TRUE(pane->isVisible());
        EXPECT_EQ(pane->parentWidget(), frame->statusBar());
        EXPECT_TRUE(frame->statusBar()->rect().contains(pane->geometry())) << pane->objectName().toStdString();
    }
    EXPECT_EQ(sharing->text(), " SIDS: all sent ");
    EXPECT_FALSE(sharing->toolTip().contains("hunter2"));
    EXPECT_FALSE(orbit->text().isEmpty());
    EXPECT_EQ(orbit->toolTip(), "ISS (ZARYA) (25544)");

    s.ShareTelemetry = false;
    s.TleFile.clear();
    doc.ApplySharing();
    doc.ApplyOrbit();
    frame->UpdateStatusBar();
    EXPECT_FALSE(sharing->isVisible());
    EXPECT_FALSE(orbit->isVisible());
}

TEST_F(MainFrameTest, HelpTopicsWithoutABrowserShowsTheBundledPageInAWindowOfItsOwn)
{
    auto frame = Open();
    ASSERT_FALSE(CMainFrame::HelpPagePath().isEmpty());
    QUrl asked;
    frame->SetUrlOpener([&asked](const QUrl& url) {
        asked = url;
        return false; // no browser
    });
    frame->OnHelpTopics();
    EXPECT_EQ(asked, QUrl::fromLocalFile(CMainFrame::HelpPagePath()));
    auto* help = frame->findChild<QTextBrowser*>(QStringLiteral("helpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->isWindow());
    EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("Receiving"))) << "the page itself";
    EXPECT_TRUE(notices.errors.isEmpty());
    frame->OnHelpTopics(); // one window, raised
    EXPECT_EQ(frame->findChildren<QTextBrowser*>().size(), 1);

    frame->SetUrlOpener([](const QUrl&) { return true; }); // a browser took it
    help->close();
    QCoreApplication::processEvents();
    frame->OnHelpTopics();
    EXPECT_EQ(frame->findChild<QTextBrowser*>(QStringLiteral("helpWindow")), nullptr);
}

// ---------------------------------------------------------------- the three set-up dialogs

namespace {

// Runs every dialog the frame opens through `answer` instead of showing it; the
// common dialogs and messages answer as Cancel and OK would.
DialogRun Answering(std::function<void(QDialog&)> answer)
{
    static uitest::ScriptedCommonDialogs common;
    DialogRun run;
    run.commonDialogs = &common;
    run.exec = [answer](QDialog& dialog) {
        answer(dialog);
        return dialog.result();
    };
    return run;
}

} // namespace

TEST_F(MainFrameTest, InputSourceOkAppliesTheNewSourceAndCancelChangesNothing)
{
    doc.Settings().InputSource = TelvarSettings::kSoundCard;
    doc.Settings().RecordWave = true; // keeps the first update from starting the sound card
    auto frame = Open();
    QWidget* startStop = frame->findChild<QPushButton*>(QStringLiteral("startStop"));
    QWidget* replayNext = frame->findChild<QPushButton*>(QStringLiteral("replayNext"));
    ASSERT_TRUE(startStop && replayNext);
    EXPECT_TRUE(startStop->isVisible());

    frame->SetDialogRun(Answering([](QDialog& d) {
        static_cast<CInputSourceDialog&>(d).SourceButton(TelvarSettings::kDataFile)->click();
        d.reject();
    }));
    frame->OnInputSource();
    EXPECT_EQ(doc.Settings().InputSource, TelvarSettings::kSoundCard) << "Cancel";

    frame->SetDialogRun(Answering([](QDialog& d) {
        static_cast<CInputSourceDialog&>(d).SourceButton(TelvarSettings::kDataFile)->click();
        d.accept();
    }));
    frame->OnInputSource();
    EXPECT_EQ(doc.Settings().InputSource, TelvarSettings::kDataFile);
    EXPECT_FALSE(startStop->isVisible()) << "the replay buttons stand in for Start/Stop";
    EXPECT_TRUE(replayNext->isVisible());
}

TEST_F(MainFrameTest, OutputSettingsStartTheServerStyleThePageWindowAndRetitleAfterCancel)
{
    doc.Settings().SelectedTab = 1;
    auto frame = Open();
    CPageWindow* page = frame->View().PageWindow();
    ASSERT_NE(page, nullptr);

    // Cancel: nothing stored, but the title is set anew
    doc.Settings().Callsign = QStringLiteral("DL1XYZ");
    frame->SetDialogRun(Answering([](QDialog& d) {
        static_cast<COutputSetupDialog&>(d).ServerEnabledBox()->click();
        d.reject();
    }));
    frame->OnOutputSettings();
    EXPECT_FALSE(doc.Settings().ServerEnabled);
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral("DL1XYZ"))) << frame->windowTitle().toStdString();

    // OK: the server listens, the page window takes the new text colour
    QTcpServer probe; // a free port for the server
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    doc.Settings().TextColor = 0x0000FF; // red in the low byte
    frame->SetDialogRun(Answering([port](QDialog& d) {
        auto& dialog = static_cast<COutputSetupDialog&>(d);
        dialog.ServerEnabledBox()->click();
        dialog.ServerPortEdit()->setText(QString::number(port));
        dialog.accept();
    }));
    frame->OnOutputSettings();
    EXPECT_TRUE(doc.Settings().ServerEnabled);
    EXPECT_EQ(doc.NetStatus(), BlockServer::kNetListening);
    EXPECT_EQ(page->CharFormat().foreground().color(), QColor(255, 0, 0));
}

TEST_F(MainFrameTest, RigControlReappliesTheRigOptionsAfterCancelToo)
{
    auto frame = Open();
    doc.Settings().InputSource = TelvarSettings::kSoundCard;
    QWidget* rateDisplay = frame->findChild<QWidget*>(QStringLiteral("rateDisplay"));
    ASSERT_NE(rateDisplay, nullptr);
    EXPECT_FALSE(rateDisplay->isVisible());

    frame->SetDialogRun(Answering([](QDialog& d) { d.reject(); }));
    doc.Settings().RigMode = 0x81; // as a stored choice of a port with automatic rate
    frame->OnRigControl();
    EXPECT_EQ(doc.Settings().RigMode, 0x81) << "Cancel stores nothing";
    EXPECT_TRUE(rateDisplay->isVisible()) << "but the rig options are applied again";
    fnSetRigCtrlOptions(0, 0, 0, 0, 0, 10);
}

TEST_F(MainFrameTest, AHamlibRigIsControlledAndItsStateShownInTheStatusBarNeverInABox)
{
    auto frame = Open();
    doc.Settings().InputSource = TelvarSettings::kSoundCard;
    frame->SetDialogRun(Answering([](QDialog& d) {
        auto& dialog = static_cast<CRigSetupDialog&>(d);
        dialog.HamlibButton()->click();
        dialog.HamlibBox()->FindEdit()->setText(QStringLiteral("Hamlib Dummy (1)"));
        dialog.RateModeButton(0)->click();
        d.accept();
    }));
    frame->OnRigControl();
    EXPECT_TRUE(doc.Settings().UseHamlib);
    EXPECT_EQ(doc.Settings().HamlibModel, 1);
    EXPECT_EQ(doc.Settings().RigMode, 0x80);
    QWidget* rateUp = frame->findChild<QWidget*>(QStringLiteral("rateUp"));
    ASSERT_NE(rateUp, nullptr);
    EXPECT_TRUE(rateUp->isVisible()) << "manual rate control, as with a serial port";

    QLabel* pane = frame->findChild<QLabel*>(QStringLiteral("rigPane"));
    ASSERT_NE(pane, nullptr);
    const auto paneSays = [&](const QString& text) {
        return QTest::qWaitFor([&] { return pane->text() == text; }, 30000); // the status bar's 1 s tick
    };
    const auto noticed = [&](const QString& text) {
        return QTest::qWaitFor([&] { return notices.statusNotices.contains(text); }, 30000);
    };
    EXPECT_TRUE(noticed(QStringLiteral("Rig control: radio at 145.000000 MHz through Hamlib rig model 1")))
        << notices.statusNotices.join('\n').toStdString();
    EXPECT_TRUE(paneSays(QStringLiteral(" Rig 145.000000 MHz ")));
    EXPECT_TRUE(pane->isVisible());

    // a rigctld that is not running: a word in the status bar, receiving untouched
    doc.Settings().HamlibModel = 2;
    doc.Settings().HamlibPort = QStringLiteral("127.0.0.1:1");
    frame->View().Doppler().ApplyRigOptions();
    EXPECT_TRUE(noticed(QStringLiteral(
        "Rig control: no answer from 127.0.0.1:1 (Connection refused); receiving goes on, retrying every 3 s")))
        << notices.statusNotices.join('\n').toStdString();
    EXPECT_TRUE(paneSays(QStringLiteral(" Rig: no answer ")));
    EXPECT_EQ(pane->toolTip(), notices.statusNotices.last());
    EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join('\n').toStdString();

    fnSetRigCtrlOptions(0, 0, 0, 0, 0, 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->isHidden(); }, 30000));
}
