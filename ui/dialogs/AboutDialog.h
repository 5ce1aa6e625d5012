#pragma once

#include <QDialog>

// Help > About Telvar...: the program's and the library's versions, and where the
// settings are kept.
class CAboutDialog : public QDialog {
    Q_OBJECT

public:
    // storeFileName: the file of the settings store the program uses.
    explicit CAboutDialog(const QString& storeFileName, QWidget* parent = nullptr);

    // "Moravel.dll Version = 1.26" for the library's 126.
    static QString LibraryVersionText(int libraryVersion);
};
