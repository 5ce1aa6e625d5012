#pragma once

#include <QString>

// How sharing tells its user what happens: the desktop program shows a notice in its
// status bar and redraws the outbox count, the station writes a log line. No text
// ever holds a URL's credentials.
class SharingNotices {
public:
    enum Level { kInfo, kWarning, kError };

    virtual ~SharingNotices() = default;

    // One line: a warehouse unreachable or back, a report refused and set aside, a
    // damaged outbox moved aside.
    virtual void ShowSharingNotice(Level level, const QString& text) = 0;
    // An outbox count or a last answer changed (CSharing::Status has them). Called on
    // the event loop's thread, often: cheap work only.
    virtual void SharingChanged() {}
};
