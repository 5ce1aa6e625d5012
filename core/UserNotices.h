#pragma once

#include <QString>

// How the document tells the user something. The window shows errors in a message
// box; the command-line tools print them.
class UserNotices {
public:
    virtual ~UserNotices() = default;

    // A failure the user must see, such as a log file that could not be written.
    virtual void ShowError(const QString& text) = 0;

    // Something a network peer caused ("Got Recv", a refused client). A peer can cause
    // these at any rate, so this must return at once and replace an earlier notice
    // rather than add to it (a status-bar message, not a modal box).
    virtual void ShowNetNotice(const QString& text) = 0;
};

// Writes every notice to stderr, for programs without a window.
class StderrNotices : public UserNotices {
public:
    void ShowError(const QString& text) override;
    void ShowNetNotice(const QString& text) override;
};
