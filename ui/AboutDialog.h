#pragma once

#include <QDialog>

// Help > About Telvar...: the program's and the library's versions.
class CAboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDialog(QWidget* parent = nullptr);

    // "Moravel.dll Version = 1.26" for the library's 126.
    static QString LibraryVersionText(int libraryVersion);
};
