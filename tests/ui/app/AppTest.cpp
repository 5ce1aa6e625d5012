/*
 * Checks application-level behaviour: the library version message, the single-instance handshake,
 * the settings written when the program exits, notices that neither block nor pile up, and the
 * help page and desktop entry files. The tests build the real objects directly and call their
 * methods without running the application's event loop, so WaitFor pumps events wherever a reply
 * arrives asynchronously. Settings go to a temporary store, and the saved INI file is read back
 * only after the application object has been destroyed.
 */
#include "AboutDialog.h"
#include "MainFrame.h"
#include "SingleInstance.h"
#include "TelvarApp.h"
#include "UiTestSupport.h"
#include "WindowNotices.h"

#include "TestSupport.h"
#include "moravel.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(App, LibraryVersionCheck)
{
    // 1.27 brought the exports for input devices and error details, 1.28 the choice of
    // detector, 1.29 rig control through Hamlib, 1.30 recordings in any format and UDP
    // audio, 1.31 the input level, 1.33 a block's Eb/N0, 1.34 the orbit's Doppler; the
    // program calls them all
    EXPECT_EQ(CTelvarApp::VersionCheckMessage(133),
              QStringLiteral("Incorrect Moravel.DLL Version  1.33   Should be >= 1.34"));
    // The version number counts hundredths, so 133 reads 1.33 and 100 reads 1.00; 134 and above
    // give an empty message.
    EXPECT_EQ(CTelvarApp::VersionCheckMessage(100),
              QStringLiteral("Incorrect Moravel.DLL Version  1.00   Should be >= 1.34"));
    EXPECT_TRUE(CTelvarApp::VersionCheckMessage(134).isEmpty());
    EXPECT_TRUE(CTelvarApp::VersionCheckMessage(fnGetDLLVersion()).isEmpty()); // the library built here
    EXPECT_EQ(CAboutDialog::LibraryVersionText(126), QStringLiteral("Moravel.dll Version = 1.26"));
}

// Pumps events in slices of up to 20 ms until done holds or 5 s pass, then returns done's final
// answer, so a condition met during the last slice still counts.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(App, SecondCopyRaisesTheFirstAndEnds)
{
    // A fresh UUID per run keeps this name apart from other runs and from a running copy of the
    // program.
    const QString name = QStringLiteral("telvar-test-") + QUuid::createUuid().toString(QUuid::Id128);
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());

    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.AskFirstToRaise(200)); // the first has no window yet

    int raised = 0;
    // Once listening, each raise request from another copy increments raised through the callback.
    ASSERT_TRUE(first.Listen([&raised] { ++raised; }));

    // another session of the same user with a temporary folder of its own still
    // finds the first copy
    const QByteArray oldTemp = qgetenv("TMPDIR");
    QTemporaryDir otherTemp;
    ASSERT_TRUE(otherTemp.isValid());
    // TMPDIR is switched only around third's Acquire and AskFirstToRaise, and restored before any
    // check. A null old value means it was unset, so it is unset again rather than set empty.
    qputenv("TMPDIR", QFile::encodeName(otherTemp.path()));
    CSingleInstance third(name);
    const bool thirdAcquired = third.Acquire();
    const bool thirdAsked = third.AskFirstToRaise();
    if (oldTemp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTemp);
    EXPECT_FALSE(thirdAcquired);
    EXPECT_TRUE(thirdAsked);
    // The request arrives through the event loop, so the count is polled instead of read at once.
    EXPECT_TRUE(WaitFor([&raised] { return raised == 1; }));
}

TEST(App, ExitThroughTheFileMenuSavesTheDefaultSettings)
{
    uitest::TempStore temp;
    const QString storePath = temp.File(QStringLiteral("Telvar.ini"));
    {
        // The block destroys the app before QSettings opens the file, so the store is finished
        // with when it is read.
        CTelvarApp app(temp.TakeStore());
        ASSERT_TRUE(app.InitInstance());
        struct sigaction fileSizeSignal {};
        // Passing null as the new action only reads the current SIGXFSZ disposition.
        sigaction(SIGXFSZ, nullptr, &fileSizeSignal);
        EXPECT_EQ(fileSizeSignal.sa_handler, SIG_IGN) << "a file-size limit fails writes instead of ending the program";
        CMainFrame* frame = app.Frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Telvar - Ver. 1.40 - CallNotSet")));
        QAction* exit = nullptr;
        for (QAction* action : frame->findChildren<QAction*>())
            if (action->text() == QStringLiteral("E&xit")) exit = action;
        ASSERT_NE(exit, nullptr);
        exit->trigger();
        EXPECT_FALSE(frame->isVisible());
        app.ExitInstance(0);
    }

    QSettings saved(storePath, QSettings::IniFormat);
    // Each group is stored as a colon-separated list, and these strings are what a fresh store
    // holds after exit.
    EXPECT_EQ(saved.value(QStringLiteral("Settings/BOOLs/BOOLs")).toString(), QStringLiteral("0:1:1:1:0:0:0:0:0:0:0"));
    EXPECT_EQ(saved.value(QStringLiteral("Settings/INTs/INTs")).toString(),
              QStringLiteral("0:0:0:0:1:1600:196609:2130706433:1024:0:-1:0:10:0:0"));
    EXPECT_EQ(saved.value(QStringLiteral("Settings/Colors/Colors")).toString(), QStringLiteral("0:65280"));
    EXPECT_EQ(saved.value(QStringLiteral("Settings/Fonts/Rcv")).toString(), QStringLiteral("0:-8:4:0:2:0:0:0:0:34"));
    EXPECT_EQ(saved.value(QStringLiteral("Settings/Fonts/TextFont")).toString(), QStringLiteral("Courier New"));
    EXPECT_EQ(saved.value(QStringLiteral("Settings/Strings/Callsign")).toString(), QStringLiteral("CallNotSet"));
    // onTop starts true, so a false result shows that FromText parsed the text and set it.
    bool onTop = true;
    WindowPlacement placement;
    EXPECT_TRUE(placement.FromText(saved.value(QStringLiteral("WindowPos/WindowPos")).toString(), &onTop));
    EXPECT_FALSE(onTop);
}

TEST(App, NoticesNeitherBlockNorPileUp)
{
    QMainWindow window;
    CWindowNotices notices;
    notices.SetWindow(&window);
    // A second identical error adds no box while the first is still open.
    notices.ShowError(QStringLiteral("Log file write failed")); // returns at once
    notices.ShowError(QStringLiteral("Log file write failed"));
    EXPECT_EQ(notices.OpenBoxes(), 1);
    notices.ShowError(QStringLiteral("Soundcard Error"));
    EXPECT_EQ(notices.OpenBoxes(), 2);
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) box->close();
    // Closed boxes are deleted later, so the pending deletions run before the count is checked
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(notices.OpenBoxes(), 0);

    // Network and status notices go to the status bar, which shows the latest one, and they open
    // no boxes however many arrive.
    for (int i = 0; i < 50; ++i) notices.ShowNetNotice(QStringLiteral("Got Recv"));
    notices.ShowNetNotice(QStringLiteral("Too many connections, Rejected Connection"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Too many connections, Rejected Connection"));
    notices.ShowStatusNotice(QStringLiteral("Logging switched off: cannot create /x/T010616@CallNotSet.raw"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Logging switched off: cannot create /x/T010616@CallNotSet.raw"));
    EXPECT_EQ(notices.OpenBoxes(), 0);
}

TEST(App, HelpPageIsFound)
{
    const QString path = CMainFrame::HelpPagePath();
    ASSERT_FALSE(path.isEmpty());
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<title>Telvar help</title>"));
}

TEST(App, DesktopFileIsValid)
{
    // TELVAR_SOURCE_DIR is pasted in as a string literal, so the path points into the source tree.
    const std::string path = TELVAR_SOURCE_DIR "/ui/app/resources/telvar.desktop";
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    for (const char* entry : {"Type=Application", "Name=Telvar", "Exec=telvar", "Icon=telvar", "Terminal=false"})
        EXPECT_TRUE(lines.contains(QLatin1String(entry))) << entry;
    EXPECT_TRUE(QFile::exists(QStringLiteral(TELVAR_SOURCE_DIR "/ui/app/resources/telvar.svg")));

    // scripts/bootstrap installs desktop-file-utils, so the check always runs
    std::string output;
    // The path is single-quoted for the shell, and stderr is merged so the validator's complaints
    // appear in the failure output.
    EXPECT_EQ(testsupport::RunCommand("desktop-file-validate '" + path + "' 2>&1", &output), 0) << output;
}

} // namespace
