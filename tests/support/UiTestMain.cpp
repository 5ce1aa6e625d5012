#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
// Qt and GLib are not built with the thread sanitizer, so the hand-over of a posted
// event through Qt's queue (and the work of Qt's own threads, whose memory GLib hands
// out) is invisible to it. GLib's locks must stay seen: only its races are dropped.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:CLibraryWindow::Post\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "race:libglib-2.0.so.0\n";
}
// The worker's side of a posted event is often older than the default history keeps
// by the time the window reads it, and an unrestored stack escapes the suppression above.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() { return "history_size=7"; }
#endif

// The window tests run on the offscreen platform, with every profile store and
// per-user folder in a temporary folder, never the user's own.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QByteArray path = QFile::encodeName(home.path());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (path + "/runtime").constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/data").constData(), 1);
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + QStringLiteral("/settings"));

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
