/*
 * Writes each log line to stderr and flushes it. Under the systemd journal a line carries its
 * numeric priority in angle brackets for the journal to read as its level; otherwise it starts
 * with a UTC timestamp. CStationNotices routes the document's notices into this log at error,
 * warning or info level.
 */
#include "StationLog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// systemd sets JOURNAL_STREAM when it connects stderr to the journal.
CStationLog::CStationLog() : journal_(std::getenv("JOURNAL_STREAM") != nullptr) {}

void CStationLog::Write(Priority priority, const std::string& text) const
{
    if (journal_) {
        std::fprintf(stderr, "<%d>%s\n", static_cast<int>(priority), text.c_str());
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::fprintf(stderr, "%s %s\n", when, text.c_str());
    }
    // Flushed every line, so a line reaches the journal or file before a crash or a rotation.
    std::fflush(stderr);
}

void CStationNotices::ShowError(const QString& text) { log_.Error(text.toStdString()); }

void CStationNotices::ShowStatusNotice(const QString& text) { log_.Warning(text.toStdString()); }

void CStationNotices::ShowNetNotice(const QString& text)
{
    // the desktop program blinks this in its status bar for every read; a log line each is noise
    if (text == QLatin1String("Got Recv")) return;
    log_.Info(text.toStdString());
}
