#include "QtFuzzSupport.h"

#include "FuzzSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <string>

namespace {

// Never destroyed at exit, when Qt's own globals may be gone already.
QCoreApplication* application = nullptr;

} // namespace

// The plain driver's end: Qt frees its font caches with the application, which must
// end before the process does, while Qt's own globals still stand. Under libFuzzer it
// lives until the process ends.
extern "C" void FuzzReplayFinished()
{
    delete application;
    application = nullptr;
}

namespace fuzzsupport {

void EnsureQtApplication(QtLevel level)
{
    if (QCoreApplication::instance()) return;
    const std::string home = ScratchPath("qt-home");
    QDir().mkpath(QString::fromStdString(home + "/runtime"));
    QFile::setPermissions(QString::fromStdString(home + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    QStandardPaths::setTestModeEnabled(true);

    // Its arguments must live as long as it.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    switch (level) {
    case QtLevel::Core:
        application = new QCoreApplication(argc, argv);
        break;
    case QtLevel::Gui:
        application = new QGuiApplication(argc, argv);
        break;
    case QtLevel::Widgets:
        application = new QApplication(argc, argv);
        break;
    }
}

} // namespace fuzzsupport
