#pragma once

#include "UserNotices.h"

#include <QHash>
#include <QPointer>
#include <QString>

class QMainWindow;
class QMessageBox;

// Notices shown in the window. An error opens a message box that keeps the user from
// the window until OK but lets receiving go on underneath; while a box with the same
// text is open, no second one is stacked on it. Status notices and a network peer's
// notices go to the status bar, each replacing the one before.
class CWindowNotices : public UserNotices {
public:
    static constexpr int kStatusNoticeMs = 30000;
    static constexpr int kNetNoticeMs = 10000;

    void SetWindow(QMainWindow* window) { window_ = window; }

    void ShowError(const QString& text) override;
    void ShowStatusNotice(const QString& text) override;
    void ShowNetNotice(const QString& text) override;

    int OpenBoxes() const;

private:
    void ShowInStatusBar(const QString& text, int ms);

    QPointer<QMainWindow> window_;
    QHash<QString, QPointer<QMessageBox>> openBoxes_;
    StderrNotices fallback_;
};
