/*
 * Tests for the main window and its view, run against a real document with library calls swapped
 * out. ViewTest gives each test a temporary store, a recorder of notices and a document set to
 * data-file input, so that opening the window starts nothing. Each test adjusts the settings first
 * and then calls Start, which counts replay blocks and builds and shows the frame.
 * ScopedLibraryCalls with a LibraryCalls set replaces the receive library's entry points, so start
 * failures, SDR settings and Doppler rates can be staged.
 */
#include "DopplerControls.h"
#include "LibraryCalls.h"
#include "MainFrame.h"
#include "PageWindow.h"
#include "ReceiveStateText.h"
#include "ReplayNavigator.h"
#include "TelvarDoc.h"
#include "TelvarView.h"
#include "UiTestSupport.h"

#include "moravel.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using uitest::IsShown;
using uitest::TextOf;

// Fixture owning the document, the temporary folder and the frame. Tests read widgets by object
// name through Text and Shown.
class ViewTest : public testing::Test {
protected:
    // The document reports through notices, which is declared and so built before doc.
    ViewTest() : doc(&notices)
    {
        // stays stopped at the first update: nothing starts the sound card
        doc.Settings().InputSource = TelvarSettings::kDataFile;
        // The trailing slash matters: the telemetry path is used as a folder prefix, as the
        // log-path test shows with "file/logs/T".
        doc.Settings().TelemPath = store.Folder() + QLatin1Char('/');
    }
    // Closes the frame before the members are destroyed. frame is declared last, so it is also
    // destroyed first, ahead of the document it refers to.
    ~ViewTest() override
    {
        if (frame) frame->close();
    }

    // Settings must be final before this call. The frame reads them while it is built and shown,
    // and the replay block count is taken first so the counter can say "of 3".
    CTelvarView& Start()
    {
        doc.CountReplayBlocks();
        frame = std::make_unique<CMainFrame>(doc, store.Store(), notices);
        frame->InitialUpdateAndShow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame->View();
    }

    QString Text(const char* name) { return TextOf(frame.get(), name); }
    bool Shown(const char* name) { return IsShown(frame.get(), name); }
    // Valid only while a text tab is selected; on the Signal tab PageWindow() returns null.
    QString PageText() { return frame->View().PageWindow()->toPlainText(); }

    uitest::TempStore store;
    uitest::RecordingNotices notices;
    CTelvarDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

// Raw dumps start with the address and the first byte: the block type.
const QString kABlockDump = QStringLiteral("000-[41]");
// Dumps of the 'a', 'e' and 'k' fixture blocks start with 41, 45 and 4B, so each constant
// identifies which block the page holds.
const QString kEBlockDump = QStringLiteral("000-[45]");
const QString kKBlockDump = QStringLiteral("000-[4B]");

// Replays a three-block raw file made of the 'a', 'e' and 'k' fixtures, in that order.
class ReplayTest : public ViewTest {
protected:
    ReplayTest()
    {
        rawPath = store.File(QStringLiteral("T010616@TEST.raw"));
        uitest::WriteRawFile(rawPath,
                             {uitest::FixtureBlock('a'), uitest::FixtureBlock('e'), uitest::FixtureBlock('k')});
        doc.Settings().RawPath = rawPath;
        // Tab 7 is chosen because, per the comment, every block has a dump there.
        doc.Settings().SelectedTab = 7; // Raw Data: every block has a dump
    }
    QString rawPath;
};

TEST_F(ReplayTest, StepsThroughTheFileAndStopsAtBothEnds)
{
    CTelvarView& view = Start();
    // With a replay file the start/stop button is hidden and the previous/next buttons are shown.
    EXPECT_FALSE(Shown("startStop"));
    EXPECT_TRUE(Shown("replayPrevious"));
    EXPECT_TRUE(Shown("replayNext"));
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 1 of 3"));
    EXPECT_TRUE(PageText().contains(kABlockDump));

    view.Replay().Previous(); // at the first block: nothing changes
    // ReplayBlock is zero-based while the counter shows one-based numbers: block 0 is "Block 1 of
    // 3".
    EXPECT_EQ(doc.Settings().ReplayBlock, 0);
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 1 of 3"));
    EXPECT_TRUE(PageText().contains(kABlockDump));

    // Clicks the button itself, to check that it is wired to the same step as Replay().Next().
    frame->findChild<QPushButton*>(QStringLiteral("replayNext"))->click();
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 2 of 3"));
    EXPECT_TRUE(PageText().contains(kEBlockDump));
    view.Replay().Next();
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 3 of 3"));
    EXPECT_TRUE(PageText().contains(kKBlockDump));

    view.Replay().Next(); // at the last block: nothing changes
    EXPECT_EQ(doc.Settings().ReplayBlock, 2);
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 3 of 3"));
    EXPECT_TRUE(PageText().contains(kKBlockDump));

    view.Replay().Previous();
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 2 of 3"));

    // on the Signal tab the replay buttons and keys leave the block alone
    view.SelectPage(0);
    // The Signal tab has no page window, which is why the block must not move below.
    EXPECT_EQ(view.PageWindow(), nullptr);
    view.Replay().Previous();
    // Key_Right is the step-forward key; on this tab it is ignored like Previous.
    frame->HandleViewKey(Qt::Key_Right);
    EXPECT_EQ(doc.Settings().ReplayBlock, 1);
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 2 of 3"));
    // Any error notice is joined into the failure message so it can be seen.
    EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join(QLatin1Char('|')).toStdString();
}

// Deleting the file after start makes the next read fail.
TEST_F(ReplayTest, UnreadableFileKeepsTheOldPage)
{
    doc.Settings().ReplayBlock = 1;
    CTelvarView& view = Start();
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 2 of 3"));
    ASSERT_TRUE(QFile::remove(rawPath));

    view.Replay().Next();
    EXPECT_EQ(notices.errors, QStringList{QStringLiteral("Error Reading raw File")});
    // After the failed read the index has still advanced to 2, yet the counter and the page keep
    // block 2's view and dump.
    EXPECT_EQ(doc.Settings().ReplayBlock, 2);
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("Block 2 of 3"));
    EXPECT_TRUE(PageText().contains(kEBlockDump));
}

TEST_F(ReplayTest, ReplayIsNotReceived)
{
    CTelvarView& view = Start();
    // F12 starts nothing when the input is a data file: the state stays stopped and no error is
    // raised.
    view.ToggleReceive(); // F12 with a data file: nothing starts
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    EXPECT_FALSE(view.ShowsStopIcon());
    EXPECT_TRUE(notices.errors.isEmpty());
}

// All text tabs share one CPageWindow, placed over PageArea. The plot is suspended while it is
// shown.
TEST_F(ViewTest, TabsShareOnePageWindowWhileText)
{
    const std::vector<uint8_t> block = uitest::FixtureBlock('a');
    CTelvarView& view = Start();
    EXPECT_EQ(view.PageWindow(), nullptr);
    // true marks the block as good, so it reaches the pages.
    view.HandleBlock(block.data(), true);

    view.SelectPage(1);
    CPageWindow* window = view.PageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), view.PageArea());
    EXPECT_TRUE(view.PlotSuspended());
    const QString status = window->toPlainText();
    EXPECT_FALSE(status.isEmpty());

    view.SelectPage(7);
    EXPECT_EQ(view.PageWindow(), window); // neither destroyed nor made anew
    EXPECT_TRUE(window->toPlainText().contains(kABlockDump));

    // Emptying the window and then selecting the same tab again must redraw the tab, not skip it
    // as unchanged.
    window->ClearText();
    view.SelectPage(7); // the same tab again: its text is refreshed
    EXPECT_TRUE(window->toPlainText().contains(kABlockDump));

    // Going through the tab bar must update SelectedTab and bring back tab 1's text exactly as
    // before.
    frame->findChild<QTabBar*>(QStringLiteral("tabs"))->setCurrentIndex(1); // a click on a tab
    EXPECT_EQ(doc.Settings().SelectedTab, 1);
    EXPECT_EQ(view.PageWindow()->toPlainText(), status);

    view.ClearScreens();
    EXPECT_TRUE(view.PageWindow()->toPlainText().isEmpty());
    view.SelectPage(1);
    // ClearScreens empties the stored page text as well, not only the visible window.
    EXPECT_TRUE(view.PageWindow()->toPlainText().isEmpty()); // the pages are empty too

    view.SelectPage(0);
    EXPECT_EQ(view.PageWindow(), nullptr);
    EXPECT_FALSE(view.PlotSuspended());
}

// Needs a wave-file input, since data-file input shows the replay counter instead of block counts.
TEST_F(ViewTest, ResetStopsAndEmptiesThePages)
{
    doc.Settings().InputSource = TelvarSettings::kWaveFile;
    doc.Settings().SelectedTab = 1;
    const std::vector<uint8_t> block = uitest::FixtureBlock('a');
    CTelvarView& view = Start();
    view.HandleBlock(block.data(), true);
    ASSERT_FALSE(view.PageWindow()->toPlainText().isEmpty());

    view.ResetReceive(); // as a set-up dialog does after changing the input
    EXPECT_TRUE(view.PageWindow()->toPlainText().isEmpty());
    EXPECT_TRUE(doc.GetPageText().empty());
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    // The counter reads "1/1 = 100%" after the stop because the counts are not reset by
    // ResetReceive.
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("1/1 = 100%")); // the counters outlive a stop
}

TEST_F(ViewTest, RefreshKeepsTheUsersScrollPosition)
{
    doc.Settings().SelectedTab = 7;
    // A height of -24 gives a 24-point font (see FormatOf), so the dump overflows the window.
    doc.Settings().TextFont.height = -24; // few lines fit, so the dump can scroll
    const std::vector<uint8_t> block = uitest::FixtureBlock('a');
    CTelvarView& view = Start();
    view.HandleBlock(block.data(), true);
    CPageWindow* window = view.PageWindow();
    while (window->FirstVisibleLine() < 12)
        window->verticalScrollBar()->setValue(window->verticalScrollBar()->value() + 1);

    // A second good block refreshes the page in place; the first visible line must stay at 12.
    view.HandleBlock(block.data(), true); // RefreshPage
    EXPECT_EQ(window->FirstVisibleLine(), 12);
}

TEST_F(ViewTest, BlockCounterAndIndicatorFollowTheBlocks)
{
    std::vector<uint8_t> block = uitest::FixtureBlock('a');
    CTelvarView& view = Start();

    view.HandleBlock(block.data(), false);
    // One bad block out of one counted reads "0/1 = 0%".
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("0/1 = 0%"));
    EXPECT_EQ(doc.State(), ReceiveState::kCrcBad);
    EXPECT_EQ(view.Indicator().Text(), QStringLiteral("CRC Bad"));

    view.HandleBlock(block.data(), true);
    view.HandleBlock(block.data(), true);
    // Two good blocks out of three: 2*100/3 is cut to 66, not rounded to 67.
    EXPECT_EQ(Text("blockCounter"), QStringLiteral("2/3 = 66%"));
    EXPECT_EQ(doc.State(), ReceiveState::kCrcOk);
    EXPECT_EQ(view.Indicator().LampColour(), QColor(0, 255, 0));
    // A new block starting keeps the green lamp of the last CRC verdict.
    view.OnReceiveState(MV_STATE_READING_BLOCK); // the next block: the verdict stays in sight
    EXPECT_EQ(view.Indicator().LampColour(), QColor(0, 255, 0));
}

TEST_F(ViewTest, ALogThatCannotBeMadeSwitchesLoggingOffWithANoticeAndTheBlockIsShown)
{
    doc.Settings().InputSource = TelvarSettings::kWaveFile;
    doc.Settings().LogRaw = true;
    doc.Settings().LogTlm = true;
    doc.Settings().SelectedTab = kRawDataTab;
    // A plain file named "file" makes "file/logs/" impossible to create as a folder.
    QFile plainFile(store.File(QStringLiteral("file")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    doc.Settings().TelemPath = store.File(QStringLiteral("file/logs/")); // no folder can be made there
    const std::vector<uint8_t> block = uitest::FixtureBlock('a');
    CTelvarView& view = Start();
    view.HandleBlock(block.data(), true);
    EXPECT_FALSE(doc.Settings().LogRaw);
    EXPECT_FALSE(doc.Settings().LogTlm);
    ASSERT_FALSE(notices.statusNotices.isEmpty());
    // The notice names the log file path that could not be made, beginning with the folder and
    // "T".
    EXPECT_TRUE(notices.statusNotices.first().contains(store.File(QStringLiteral("file/logs/T"))))
        << notices.statusNotices.first().toStdString();
    // The log failure switches both logs off, yet the block still reaches the Raw Data page.
    EXPECT_TRUE(PageText().startsWith(QStringLiteral("adr-"))) << "the block is shown all the same";
}

TEST_F(ViewTest, AutoViewShowsStatusThenSignalOnTheEleventhTick)
{
    doc.Settings().AutoView = true;
    const std::vector<uint8_t> block = uitest::FixtureBlock('a');
    CTelvarView& view = Start();
    view.HandleBlock(block.data(), true);
    // With AutoView on, a good block switches to tab 1 at once.
    EXPECT_EQ(doc.Settings().SelectedTab, 1);
    for (int tick = 1; tick <= 10; ++tick) {
        view.OnDisplayTick(0);
        ASSERT_EQ(doc.Settings().SelectedTab, 1) << "tick " << tick;
    }
    // Ten display ticks keep tab 1 and the eleventh returns to tab 0, the Signal tab.
    view.OnDisplayTick(0);
    EXPECT_EQ(doc.Settings().SelectedTab, 0);

    // Without a new block, the next tick brings back tab 0 after the user picks another tab.
    view.SelectPage(3); // without a block the next tick takes the user back
    view.OnDisplayTick(0);
    EXPECT_EQ(doc.Settings().SelectedTab, 0);
}

TEST_F(ViewTest, FailedStartShowsTheLibrarysTextAndStaysStopped)
{
    doc.Settings().InputSource = TelvarSettings::kWaveFile;
    doc.Settings().WavePath = store.File(QStringLiteral("no such recording.wav"));
    CTelvarView& view = Start();
    // A wave-file input shows start/stop and hides the replay buttons.
    EXPECT_TRUE(Shown("startStop"));
    EXPECT_FALSE(Shown("replayNext"));

    view.ToggleReceive();
    ASSERT_EQ(notices.errors.size(), 1);
    // The error text comes from the library and names the missing wave path.
    EXPECT_TRUE(notices.errors[0].contains(doc.Settings().WavePath)) << notices.errors[0].toStdString();
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    EXPECT_FALSE(view.ShowsStopIcon());
    EXPECT_EQ(view.Indicator().Text(), QStringLiteral("Stopped"));
}

// Posts from a worker thread and then lets the event loop deliver them. Order is kept: three
// states, then two ticks.
TEST_F(ViewTest, NotificationsPostedFromAnotherThreadArriveInOrder)
{
    CTelvarView& view = Start();
    MvWindow* window = view.LibraryWindow();
    std::thread worker([window] {
        window->post(window, MV_MSG_RECEIVE_STATE, MV_STATE_LOOKING_FOR_SIGNAL, 0);
        window->post(window, MV_MSG_RECEIVE_STATE, MV_STATE_SEARCHING_FOR_SYNC, 0);
        window->post(window, MV_MSG_RECEIVE_STATE, MV_STATE_READING_BLOCK, 0);
        window->post(window, MV_MSG_DISPLAY_TICK, 0, 0);
        window->post(window, MV_MSG_DISPLAY_TICK, 0, 0);
    });
    worker.join();
    // Joining first means every message is queued before a single processEvents runs them all.
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.State(), ReceiveState::kReadingBlock);
    EXPECT_EQ(view.Indicator().Text(), QStringLiteral("Reading Block"));
    // The fill grows one step per tick once Reading Block is shown, so two ticks give 2.
    EXPECT_EQ(view.Indicator().FillLevel(), 2); // one step per tick after Reading Block

    window->post(window, MV_MSG_RECEIVE_STATE, MV_STATE_CAPTURE_RESTARTED, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.State(), ReceiveState::kCpuTooSlow);
    // The status pane text carries a space on each side.
    EXPECT_EQ(StatusPaneText(doc.State()), QStringLiteral(" CPU too slow "));

    // 17 is treated as a library error code and gives one "Soundcard Error" notice, not a state.
    window->post(window, MV_MSG_RECEIVE_STATE, 17, 0); // one of the library's error codes
    window->post(window, MV_MSG_RECEIVE_STATE, MV_STATE_STOPPED, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.errors, QStringList{QStringLiteral("Soundcard Error")});
    EXPECT_EQ(doc.State(), ReceiveState::kStopped);
    EXPECT_EQ(view.Indicator().Text(), QStringLiteral("Stopped"));
    // Stopped resets the fill to zero.
    EXPECT_EQ(view.Indicator().FillLevel(), 0);
}

TEST_F(ViewTest, NetStatusShowsSentBlockForOneTick)
{
    CTelvarView& view = Start();
    doc.SetNetStatus(BlockServer::kNetListening);
    view.ShowNetStatus();
    EXPECT_EQ(Text("netStatus"), QStringLiteral("Net Listening"));
    doc.SetNetStatus(BlockServer::kNetBlockSent);
    view.ShowNetStatus();
    // Block-sent is shown once; showing it moves the document's status on to client-connected, as
    // the next line checks.
    EXPECT_EQ(Text("netStatus"), QStringLiteral("Net Sent Blk"));
    EXPECT_EQ(doc.NetStatus(), BlockServer::kNetClientConnected);
    view.ShowNetStatus();
    EXPECT_EQ(Text("netStatus"), QStringLiteral("Client ") + doc.ClientAddress());
    doc.SetNetStatus(BlockServer::kNetError);
    view.ShowNetStatus();
    EXPECT_EQ(Text("netStatus"), QStringLiteral("Net Error"));
}

TEST_F(ViewTest, DopplerControlsFollowRigModeAndInput)
{
    // Per the comments, bit 0x80 means a port is present, and the low bit picks automatic (1) or
    // manual (0) rate.
    doc.Settings().RigMode = 0x80; // a port, manual rate
    CTelvarView& view = Start();
    // The fixture's data-file input hides the Doppler controls even with a port set.
    EXPECT_FALSE(Shown("rateDisplay")); // a file input hides them

    for (const int live : {TelvarSettings::kNetworkAudio, TelvarSettings::kSoundCard}) {
        doc.Settings().InputSource = live; // as the input dialog leaves it
        // ApplyRigOptions must be called again after the input changes; the controls do not follow
        // the setting by themselves.
        view.Doppler().ApplyRigOptions();
        for (const char* name : {"rateDisplay", "rateUp", "rateDown", "dopplerLabel"}) EXPECT_TRUE(Shown(name)) << name;
    }
    frame->findChild<QPushButton*>(QStringLiteral("rateUp"))->click();
    frame->findChild<QPushButton*>(QStringLiteral("rateUp"))->click();
    // Each click on rateUp adds 1 Hz/s, so two clicks give 2.
    EXPECT_EQ(view.Doppler().RateHzPerS(), 2);
    EXPECT_EQ(Text("rateDisplay"), QStringLiteral("+2 Hz/S"));
    // Key_Left lowers the rate one step (2 to 1). A click on the rate display then resets it to 0.
    frame->HandleViewKey(Qt::Key_Left);
    EXPECT_EQ(Text("rateDisplay"), QStringLiteral("+1 Hz/S"));
    QTest::mouseClick(frame->findChild<QWidget*>(QStringLiteral("rateDisplay")), Qt::LeftButton);
    EXPECT_EQ(Text("rateDisplay"), QStringLiteral("+0 Hz/S"));

    doc.Settings().RigMode = 0x81; // automatic: the rate is shown, not set
    view.Doppler().ApplyRigOptions();
    EXPECT_TRUE(Shown("rateDisplay"));
    EXPECT_FALSE(Shown("rateUp"));
    EXPECT_FALSE(Shown("rateDown"));
    // In automatic mode the step keys do nothing and the rate stays +0.
    frame->HandleViewKey(Qt::Key_Right);
    EXPECT_EQ(Text("rateDisplay"), QStringLiteral("+0 Hz/S"));

    doc.Settings().RigMode = 0; // no port
    view.Doppler().ApplyRigOptions();
    EXPECT_FALSE(Shown("rateDisplay"));
    EXPECT_FALSE(Shown("dopplerLabel"));
    fnSetRigCtrlOptions(0, 0, 1600, 1, 0x30001, 10);
}

TEST_F(ViewTest, PageAreaTakesTheWindowsSizeOverTheControls)
{
    doc.Settings().SelectedTab = 2;
    CTelvarView& view = Start();
    const QWidget* tabs = frame->findChild<QWidget*>(QStringLiteral("tabs"));
    const QWidget* replayNext = frame->findChild<QWidget*>(QStringLiteral("replayNext"));
    // Distance from a widget's top edge to the bottom of the view, which must stay fixed when the
    // window grows.
    const auto fromBottom = [&view](const QWidget* w) { return view.height() - w->mapTo(&view, QPoint()).y(); };
    // The window opens wide enough that every tab fits.
    EXPECT_GE(tabs->width(), tabs->sizeHint().width()); // the window opens wide enough for every tab
    const QRect before = view.PageArea();
    const int tabsFromBottom = fromBottom(tabs);
    const int buttonFromBottom = fromBottom(replayNext);

    // Growing by 120 by 80 must go wholly to the page area. Its top-left stays put, its height
    // grows by 80 and its right edge sits 4 pixels inside the view.
    frame->resize(frame->width() + 120, frame->height() + 80);
    QCoreApplication::processEvents();
    const QRect after = view.PageArea();
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_EQ(after.height(), before.height() + 80);
    EXPECT_EQ(after.right(), view.width() - 4);
    EXPECT_EQ(view.PageWindow()->geometry(), after);
    // the controls keep their layout at the foot of the view, the tabs right under the page area
    EXPECT_EQ(tabs->mapTo(&view, QPoint()).y(), after.bottom() + 1);
    EXPECT_EQ(tabs->width(), after.width());
    EXPECT_EQ(fromBottom(tabs), tabsFromBottom);
    EXPECT_EQ(fromBottom(replayNext), buttonFromBottom);
}

TEST(ViewRecordingPath, TimestampReplacesEveryWaveSuffix)
{
    // The start time is inserted as _yymmdd_hhmmss, here 010616_143645.
    const QDateTime start(QDate(2001, 6, 16), QTime(14, 36, 45));
    struct Case {
        const char* path;
        bool timestamp;
        const char* expected;
    };
    // The stamp goes before each lowercase ".wav", including a folder's ".wav". It is skipped when
    // the flag is off, when there is no ".wav", or when the suffix is uppercase.
    const Case cases[] = {
        {"/rec/rec.wav", true, "/rec/rec_010616_143645.wav"},
        {"/rec/rec.wav", false, "/rec/rec.wav"},
        {"/rec/recording", true, "/rec/recording"},
        {"/a.wav/b.wav", true, "/a_010616_143645.wav/b_010616_143645.wav"},
        {"/rec/REC.WAV", true, "/rec/REC.WAV"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTelvarView::RecordingPath(QLatin1String(c.path), c.timestamp, start).toStdString(), c.expected);
}

} // namespace

namespace {

// A library that has no sound card and receives whatever else it is given.
LibraryCalls WithoutASoundCard()
{
    // Sound-card start fails with code 2 and error detail "Bad Device ID". Network and file starts
    // succeed, and the status queries report nothing.
    LibraryCalls calls;
    calls.startSoundReceive = [](MvWindow*, int, int, int) { return 2; }; // Bad Device ID
    calls.getInputDeviceCount = [] { return 0; };
    // snprintf returns the length of the detail text it wrote into the caller's buffer.
    calls.getErrorDetail = [](char* text, int size) { return std::snprintf(text, size, "Bad Device ID"); };
    calls.startNetworkReceive = [](MvWindow*, const char*, int, int, int, int, int) { return 0; };
    calls.startFileReceive = [](MvWindow*, const char*, int, int, int) { return 0; };
    calls.stopReceive = [] {};
    calls.getRigStatus = [](long long*, long long*, char*, int) { return 0; };
    calls.getInputLevel = [](double*, int*) { return 0; };
    return calls;
}

} // namespace

TEST_F(ViewTest, WithoutASoundCardThePlotAreaSaysWhatToDoUntilAReceiveStarts)
{
    const ScopedLibraryCalls library(WithoutASoundCard());
    doc.Settings().InputSource = TelvarSettings::kSoundCard;
    CTelvarView& view = Start(); // starts at launch, and fails
    // The failed start at launch shows exactly one error box, and the guidance text also appears.
    ASSERT_EQ(notices.errors.size(), 1) << "the box stays";
    EXPECT_EQ(view.Guidance(), QStringLiteral("No sound card found. Choose Input Source\u2026 to receive a "
                                              "recording, UDP audio from an SDR program, or a sound card."));
    // A second F12 fails again, and the guidance stays.
    view.ToggleReceive(); // F12 again
    EXPECT_FALSE(view.Guidance().isEmpty());
    // the words are drawn in the black page area
    const QImage shown = view.grab(view.PageArea()).toImage();
    // Counts pixels brighter than mid-grey in the black page area. More than 100 of them means the
    // guidance text was drawn.
    int light = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) light += qGray(shown.pixel(x, y)) > 128;
    EXPECT_GT(light, 100);

    doc.Settings().InputSource = TelvarSettings::kNetworkAudio;
    view.StartReceive();
    // A receive that starts clears the guidance. It stays cleared after the stop.
    EXPECT_TRUE(view.Guidance().isEmpty());
    view.StopReceive();
    EXPECT_TRUE(view.Guidance().isEmpty()) << "said once a receive started";
}

TEST_F(ViewTest, AStartOffsetBeyondTheRecordingIsToldAndNoAudioIsNotLookingForSignal)
{
    LibraryCalls calls = WithoutASoundCard();
    // The probe reports 80000 frames at 8000 Hz, a 10-second recording.
    calls.probeAudioFile = [](const char*, long long* frames, int* rate, int*) {
        *frames = 10 * 8000;
        *rate = 8000;
        return 0;
    };
    const ScopedLibraryCalls library(calls);
    doc.Settings().InputSource = TelvarSettings::kWaveFile;
    doc.Settings().WavePath = QStringLiteral("/recordings/pass.wav");
    CTelvarView& view = Start();
    for (const int offset : {5, 10, 60}) {
        SCOPED_TRACE(offset);
        notices.statusNotices.clear();
        doc.Settings().StartOffset = offset;
        view.StartReceive();
        // An offset of 5 s passes silently. 10 s, equal to the length, already counts as beyond
        // it, just as 60 does.
        if (offset < 10) EXPECT_TRUE(notices.statusNotices.isEmpty());
        else
            EXPECT_EQ(notices.statusNotices,
                      QStringList{QStringLiteral("The start offset of %1 s is beyond the end of pass.wav (10 s long): "
                                                 "it is received from its beginning.")
                                      .arg(offset)});
        view.StopReceive();
    }

    doc.Settings().InputSource = TelvarSettings::kNetworkAudio;
    view.StartReceive();
    // Network audio that stops is reported as "No audio arriving", and a later Looking for Signal
    // replaces it.
    view.OnReceiveState(MV_STATE_NO_AUDIO);
    EXPECT_EQ(view.Indicator().Text(), QStringLiteral("No audio arriving"));
    view.OnReceiveState(MV_STATE_LOOKING_FOR_SIGNAL);
    EXPECT_EQ(view.Indicator().Text(), QStringLiteral("Looking for Signal"));
    view.StopReceive();
}

TEST_F(ViewTest, TheAutomaticDopplerRateIsClearedWhenReceivingStops)
{
    LibraryCalls calls = WithoutASoundCard();
    // The automatic rate reads -200 and is shown as "-200 Hz/S" on the next display tick.
    calls.getDopCorrectionRate = [] { return -200; };
    calls.setRigCtrlOptions = [](int, int, int, int, int, int) { return 1; };
    calls.setManualRate = [](int rate) { return rate; };
    const ScopedLibraryCalls library(calls);
    doc.Settings().InputSource = TelvarSettings::kNetworkAudio;
    doc.Settings().RigMode = 0x81; // a port, automatic rate
    CTelvarView& view = Start();
    view.OnDisplayTick(0);
    EXPECT_EQ(Text("rateDisplay"), QStringLiteral("-200 Hz/S"));
    view.StopReceive();
    // Stopping must reset the shown rate to +0, not leave the last automatic value.
    EXPECT_EQ(Text("rateDisplay"), QStringLiteral("+0 Hz/S")) << "no correction runs while stopped";
}

// The SDR's settings reach the library as chosen: each kind its source, a SigMF
// recording its own rate, a live SDR its gain and the recording of its audio.
TEST_F(ViewTest, AnSdrStartsWithTheChosenSettings)
{
    struct Started {
        MvIqSettings settings;
        std::string source;
        int record;
    };
    std::vector<Started> started;
    LibraryCalls calls = WithoutASoundCard();
    // Copies the settings and keeps the source as a string, taken while the call is running.
    calls.startIqReceive = [&started](MvWindow*, const MvIqSettings* iq, int record, int) {
        started.push_back({*iq, iq->source, record});
        return 0;
    };
    calls.getIqStatus = [](double*, double*, double*, double*, int*) { return 0; };
    calls.getIqSpectrum = [](int*, int, double*, double*) { return 0; };
    calls.setOutWavePath = [](const char*, int) { return 1; };
    calls.pauseOutWave = [](int) {};
    const ScopedLibraryCalls library(calls);
    CTelvarView& view = Start();

    struct Case {
        int kind, format;
        bool autoGain, record;
        int wantKind;
        std::string wantSource;
        double wantRate;
        int wantRecord;
    };
    // A SigMF file is passed rate 0, while a CU8 file, a server and a device are passed the set
    // 2400000. Recording is passed on only for a device: the SigMF file with RecordWave set still
    // gets 0.
    const Case cases[] = {
        {TelvarSettings::kSdrFile, MV_IQ_SIGMF, true, true, MV_IQ_FILE, "/passes/pass.sigmf-meta", 0.0, 0},
        {TelvarSettings::kSdrFile, MV_IQ_CU8, true, false, MV_IQ_FILE, "/passes/pass.sigmf-meta", 2400000, 0},
        {TelvarSettings::kSdrServer, MV_IQ_SIGMF, true, false, MV_IQ_RTL_TCP, "sdr.local:1234", 2400000, 0},
        {TelvarSettings::kSdrDevice, MV_IQ_SIGMF, false, true, MV_IQ_SOAPY, "driver=rtlsdr", 2400000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantSource);
        TelvarSettings& s = doc.Settings();
        s.InputSource = TelvarSettings::kSdr;
        s.SdrSource = c.kind;
        s.SdrFile = QStringLiteral("/passes/pass.sigmf-meta");
        s.SdrServer = QStringLiteral("sdr.local:1234");
        s.SdrDevice = QStringLiteral("driver=rtlsdr");
        s.SdrFormat = c.format;
        s.SdrRateHz = 2400000;
        s.SdrCentreHz = 145.8e6;
        s.SdrOffsetHz = -20000;
        s.SdrSearchHz = 3000;
        s.SdrAutoGain = c.autoGain;
        s.SdrGainDb = 38.6;
        s.SdrCorrectsRig = true;
        s.RecordWave = c.record;
        started.clear();
        view.StartReceive();
        ASSERT_EQ(started.size(), 1u);
        const MvIqSettings& iq = started[0].settings;
        // The size field must equal the struct size the test is built with.
        EXPECT_EQ(iq.size, int(sizeof(MvIqSettings)));
        EXPECT_EQ(iq.kind, c.wantKind);
        EXPECT_EQ(started[0].source, c.wantSource);
        EXPECT_EQ(iq.format, c.format);
        EXPECT_EQ(iq.sampleRate, c.wantRate);
        EXPECT_EQ(iq.centreHz, 145.8e6);
        EXPECT_EQ(iq.offsetHz, -20000);
        EXPECT_EQ(iq.searchHz, 3000);
        // Automatic gain is passed as 1 or 0, while the gain in dB is passed either way.
        EXPECT_EQ(iq.automaticGain, c.autoGain ? 1 : 0);
        EXPECT_EQ(iq.gainDb, 38.6);
        EXPECT_EQ(iq.correction, MV_IQ_CORRECT_RIG);
        EXPECT_EQ(started[0].record, c.wantRecord);
        EXPECT_TRUE(view.ShowsStopIcon());
        // Each SDR start must show the stop icon and the wide plot, and is stopped before the next
        // case.
        EXPECT_TRUE(view.ShowsWidePlot());
        view.StopReceive();
    }
    EXPECT_TRUE(notices.errors.isEmpty()) << notices.errors.join('|').toStdString();
}

TEST_F(ViewTest, TheWindowIsNeverNarrowerThanTheForm)
{
    CTelvarView& view = Start();
    // Shrinking to 400 pixels wide must not make the view narrower than its form.
    frame->resize(400, frame->height());
    QCoreApplication::processEvents();
    EXPECT_GE(view.width(), view.FormWidth());
    const QWidget* drift = frame->findChild<QWidget*>(QStringLiteral("driftRate"));
    // The drift box's right edge must still fall inside the frame.
    EXPECT_LE(drift->mapTo(frame.get(), QPoint(drift->width(), 0)).x(), frame->width()) << "the drift box is whole";
}
