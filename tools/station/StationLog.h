#pragma once

#include "UserNotices.h"

#include <string>

// One line per event on standard error. Under systemd (JOURNAL_STREAM set) each line
// starts with its syslog priority ("<6>") and the journal adds the time; otherwise the
// line starts with the UTC time.
class CStationLog {
public:
    enum Priority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

    CStationLog();
    void Write(Priority priority, const std::string& text) const;
    void Info(const std::string& text) const { Write(kInfo, text); }
    void Warning(const std::string& text) const { Write(kWarning, text); }
    void Error(const std::string& text) const { Write(kError, text); }

private:
    bool journal_;
};

// The document's and the block server's notices as log lines.
class CStationNotices final : public UserNotices {
public:
    explicit CStationNotices(const CStationLog& log) : log_(log) {}
    void ShowError(const QString& text) override;
    void ShowStatusNotice(const QString& text) override;
    void ShowNetNotice(const QString& text) override;

private:
    const CStationLog& log_;
};
