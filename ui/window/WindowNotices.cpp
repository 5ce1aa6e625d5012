/*
 * Shows errors as application-modal warning boxes, keyed by their text in openBoxes_, so a
 * repeated error brings the open box forward instead of stacking another. Status and network
 * notices go to the main window's status bar for 30 s and 10 s, or to fallback_ when there is no
 * window.
 */
#include "WindowNotices.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

void CWindowNotices::ShowError(const QString& text)
{
    // Boxes delete themselves on close, which nulls their QPointer; dropping those entries lets a
    // closed error's text open a fresh box.
    openBoxes_.removeIf([](const auto& entry) { return entry.value().isNull(); });
    // For new text this inserts a null entry, and the reference is filled in once the box exists.
    QPointer<QMessageBox>& open = openBoxes_[text];
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    QMessageBox* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Telvar"), text, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    open = box;
}

void CWindowNotices::ShowStatusNotice(const QString& text) { ShowInStatusBar(text, kStatusNoticeMs); }

void CWindowNotices::ShowNetNotice(const QString& text) { ShowInStatusBar(text, kNetNoticeMs); }

void CWindowNotices::ShowInStatusBar(const QString& text, int ms)
{
    // The QPointer is null if no window was set or it was destroyed.
    if (window_) window_->statusBar()->showMessage(text, ms);
    else fallback_.ShowStatusNotice(text);
}

int CWindowNotices::OpenBoxes() const
{
    int count = 0;
    for (const QPointer<QMessageBox>& box : openBoxes_)
        if (box) ++count;
    return count;
}
