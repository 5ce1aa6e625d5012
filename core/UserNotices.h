#pragma once

#include <QString>

// How the document tells the user something. The window shows errors in a message
// box and the rest in its status bar; the command-line tools print them.
class UserNotices {
public:
    virtual ~UserNotices() = default;

    // A failure the user must see, such as a log file that could not be written.
    virtual void ShowError(const QString& text) = 0;

    // Something the user should know that needs no answer, such as logging switched off
    // because its folder cannot be made: shown for a while, each replacing the one before.
    virtual void ShowStatusNotice(const QString& text) = 0;

    // Something a network peer caused ("Got Recv", a refused client). A peer can cause
    // these at any rate, so this must return at once and replace an earlier notice
    // rather than add to it (a status-bar message, not a modal box).
    virtual void ShowNetNotice(const QString& text) = 0;
};

// Writes every notice to stderr, for programs without a window, each line led by
// `lead` (such as "telvar-decode: ").
class StderrNotices : public UserNotices {
public:
    explicit StderrNotices(const QString& lead = QString()) : lead_(lead) {}
    void ShowError(const QString& text) override;
    void ShowStatusNotice(const QString& text) override;
    void ShowNetNotice(const QString& text) override;

private:
    void Print(const QString& text) const;

    QString lead_;
};
