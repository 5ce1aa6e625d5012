/*
 * Passes the service's state to systemd through sd_notify, each call one message; status texts are
 * flattened to one line first, since the notify message separates its assignments by newlines.
 */
#include "ServiceNotifier.h"

#include <systemd/sd-daemon.h>

namespace {

// A status line must stay one line.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        // A line break would end the STATUS assignment and the rest would be read as a further
        // assignment.
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

} // namespace

void CServiceNotifier::Ready(const std::string& status) const
{
    sd_notify(0, ("READY=1\nSTATUS=" + OneLine(status)).c_str());
}

void CServiceNotifier::Status(const std::string& status) const { sd_notify(0, ("STATUS=" + OneLine(status)).c_str()); }

void CServiceNotifier::Stopping() const { sd_notify(0, "STOPPING=1"); }

void CServiceNotifier::WatchdogAlive() const { sd_notify(0, "WATCHDOG=1"); }

std::chrono::microseconds CServiceNotifier::WatchdogInterval() const
{
    uint64_t usec = 0;
    // sd_watchdog_enabled fills usec only when it returns a positive value; off or failing both
    // give zero.
    if (sd_watchdog_enabled(0, &usec) <= 0) return std::chrono::microseconds(0);
    return std::chrono::microseconds(usec);
}
