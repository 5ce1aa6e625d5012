#include "TelvarApp.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    // Qt hands the user's locale to the C library; Hamlib's rig_open keeps the numeric
    // locale's name across its own setlocale calls, which free it unless it is "C".
    std::setlocale(LC_NUMERIC, "C");
    CTelvarApp app;
    return app.Run();
}
