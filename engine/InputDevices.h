#pragma once

#include <mutex>
#include <string>
#include <vector>

// The sound devices that can record, as the sound layer listed them at the last
// Refresh; readable from any thread, also while capturing.
class CInputDevices {
public:
    // Asks the sound layer afresh; returns the count.
    int Refresh();
    int Count() const;
    // Empty for an index outside the list.
    std::string Name(int index) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};
