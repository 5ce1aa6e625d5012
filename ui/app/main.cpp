#include "TelvarApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    CTelvarApp app;
    return app.Run();
}
