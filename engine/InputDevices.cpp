/*
 * Keeps a mutex-guarded copy of the recording-device names, replaced whole on Refresh and read by
 * index.
 */
#include "InputDevices.h"

#include "AudioInput.h"

int CInputDevices::Refresh()
{
    // The names are gathered before locking, so readers are not held up while the sound layer
    // answers.
    std::vector<std::string> names = AudioInputDeviceNames();
    std::lock_guard<std::mutex> lock(mutex_);
    names_ = std::move(names);
    return static_cast<int>(names_.size());
}

int CInputDevices::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(names_.size());
}

std::string CInputDevices::Name(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int>(names_.size())) return std::string();
    return names_[static_cast<size_t>(index)];
}
