#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <climits>
#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QWidget;

// The modal common dialogs and message boxes that the set-up dialogs open. The
// program uses Qt's; tests answer them without showing anything.
class CommonDialogs {
public:
    struct FileRequest {
        enum class Kind {
            OpenExisting, // the file must exist
            OpenOrNew,    // an existing file or a new name
            Folder,       // an existing folder, its path without a trailing separator
            SaveAs        // a new name, or an existing file the user agrees to replace
        };
        Kind kind = Kind::OpenExisting;
        QString title;
        QString filter;        // Qt's form, filters separated by ";;"; none for a folder
        QString defaultSuffix; // added to a name typed without one; empty for none
        QString initialFile;   // full path (the folder itself for a folder); empty or blank for none
    };

    struct FontChoice {
        QFont font;
        QColor colour;
    };

    virtual ~CommonDialogs() = default;

    // The chosen full path, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFile(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QColor> ChooseColour(QWidget* parent, const QColor& initial) = 0;
    // A fixed-pitch screen font with its effects (underline, strike-out) and the text
    // colour. A font the user left alone comes back as the initial font itself.
    virtual std::optional<FontChoice> ChooseFont(QWidget* parent, const FontChoice& initial) = 0;
    // A message box with an OK button only.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
};

// Qt's file, colour and font dialogs and message boxes.
CommonDialogs& QtCommonDialogs();

// The whole number in an edit box, when it holds one within the limits; otherwise the
// message is shown and the edit box gets the focus with its text selected, so the
// dialog can stay open for a correction.
std::optional<int> TakeWholeNumber(QLineEdit* edit, int minimum, int maximum, const QString& message,
                                   CommonDialogs& dialogs);
// The same for a number with a fraction or an exponent ("145.8e6"), read as C reads it.
std::optional<double> TakeNumber(QLineEdit* edit, double minimum, double maximum, const QString& message,
                                 CommonDialogs& dialogs);

// How the main frame runs a set-up dialog: with Qt's common dialogs and modally by
// default. Tests of the main frame's handling answer the dialog instead of showing it.
struct DialogRun {
    CommonDialogs* commonDialogs = nullptr; // null: Qt's
    std::function<int(QDialog&)> exec;      // empty: QDialog::exec
    CommonDialogs& Dialogs() const { return commonDialogs ? *commonDialogs : QtCommonDialogs(); }
    int Exec(QDialog& dialog) const;
};
