#pragma once

#include <chrono>
#include <string>

// Tells systemd how the service stands (sd_notify): ready, stopping, a status line,
// and the watchdog's "still alive". Does nothing when not started by systemd.
class CServiceNotifier {
public:
    void Ready(const std::string& status) const;
    void Status(const std::string& status) const;
    void Stopping() const;
    void WatchdogAlive() const;
    // How often the watchdog must hear from the service; zero when it is off.
    std::chrono::microseconds WatchdogInterval() const;
};
