/*
 * Provides the Qt-backed CommonDialogs instance and the edit-box number readers. ChooseFile sets
 * up one QFileDialog per request kind. Colour, font and message requests go to QColorDialog, the
 * program's font-and-colour dialog and a warning box. The number readers report bad input through
 * whichever CommonDialogs they are given. DialogRun::Exec runs a supplied exec function in place
 * of QDialog::exec when one is set.
 */
#include "CommonDialogs.h"

#include "FontAndColourDialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>

#include <cmath>

namespace {

class QtDialogs : public CommonDialogs {
public:
    std::optional<QString> ChooseFile(QWidget* parent, const FileRequest& request) override
    {
        QFileDialog dialog(parent, request.title);
        // A blank initial path counts as none.
        const QString initial = request.initialFile.trimmed();
        if (request.kind == FileRequest::Kind::Folder) {
            // a folder chooser: no file name to type, no filter
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            // An initial path that is not an existing folder is ignored, leaving the dialog's
            // default folder.
            if (!initial.isEmpty() && QFileInfo(initial).isDir()) dialog.setDirectory(initial);
            // Cancelling, or accepting with nothing selected, gives no result.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
            return dialog.selectedFiles().first();
        }
        // "Text (*.txt);;All (*)" becomes two selectable filters.
        dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (request.kind == FileRequest::Kind::OpenExisting) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            // a recording may be new or appended to: nothing is overwritten there
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // Only SaveAs asks before replacing a file; OpenOrNew accepts an existing name without
            // asking.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, request.kind != FileRequest::Kind::SaveAs);
        }
        if (!initial.isEmpty()) {
            const QFileInfo info(initial);
            // The folder is applied only if it exists, but the file name is preselected either
            // way.
            if (info.dir().exists()) dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QColor> ChooseColour(QWidget* parent, const QColor& initial) override
    {
        const QColor chosen = QColorDialog::getColor(initial, parent);
        // A cancelled colour dialog returns an invalid colour, which maps to no result.
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    }

    std::optional<FontChoice> ChooseFont(QWidget* parent, const FontChoice& initial) override
    {
        CFontAndColourDialog dialog(initial, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Choice();
    }

    void ShowMessage(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Telvar"), text, QMessageBox::Ok, parent);
        box.exec();
    }
};

} // namespace

CommonDialogs& QtCommonDialogs()
{
    // One instance serves the whole program and is built on the first call.
    static QtDialogs dialogs;
    return dialogs;
}

std::optional<int> TakeWholeNumber(QLineEdit* edit, int minimum, int maximum, const QString& message,
                                   CommonDialogs& dialogs)
{
    bool whole = false;
    // Surrounding spaces are allowed; "12.5", empty text and numbers beyond int's range fail the
    // conversion.
    const int value = edit->text().trimmed().toInt(&whole);
    if (whole && value >= minimum && value <= maximum) return value;
    dialogs.ShowMessage(edit->window(), message);
    edit->setFocus();
    edit->selectAll();
    return std::nullopt;
}

std::optional<double> TakeNumber(QLineEdit* edit, double minimum, double maximum, const QString& message,
                                 CommonDialogs& dialogs)
{
    bool number = false;
    // The C locale is used so '.' is the decimal point whatever the user's locale is.
    const double value = QLocale::c().toDouble(edit->text().trimmed(), &number);
    // An infinity or NaN is rejected even when the limits themselves are infinite.
    if (number && std::isfinite(value) && value >= minimum && value <= maximum) return value;
    dialogs.ShowMessage(edit->window(), message);
    edit->setFocus();
    edit->selectAll();
    return std::nullopt;
}

// Without an injected exec, the dialog runs modally.
int DialogRun::Exec(QDialog& dialog) const { return exec ? exec(dialog) : dialog.exec(); }
