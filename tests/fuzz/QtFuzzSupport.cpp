#include "QtFuzzSupport.h"

#include "FuzzSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <string>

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

    // The application lives as long as the process; its arguments must too.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    switch (level) {
    case QtLevel::Core:
        new QCoreApplication(argc, argv);
        break;
    case QtLevel::Gui:
        new QGuiApplication(argc, argv);
        break;
    case QtLevel::Widgets:
        new QApplication(argc, argv);
        break;
    }
}

} // namespace fuzzsupport
