#pragma once

#include <QString>

#include <cstdint>

// Where the main window was and how it was shown, as the "WindowPos" profile text
// keeps it: flags, show command, minimised x and y, maximised x and y, then the
// normal rectangle's left, top, right and bottom.
struct WindowPlacement {
    static constexpr int32_t kRestoreToMaximized = 0x0002;
    static constexpr int32_t kAlwaysOnTopBit = 0x8000; // ours, never a platform flag

    enum ShowCommand : int32_t { kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3 };

    int32_t flags = 0;
    int32_t showCommand = kShowNormal;
    int32_t minX = -1;
    int32_t minY = -1;
    int32_t maxX = -1;
    int32_t maxY = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // "%i:%i:..." of the ten numbers, always on top in bit 15 of the flags.
    QString ToText(bool alwaysOnTop) const;
    // False unless all ten numbers were read; bit 15 goes to *alwaysOnTop and is
    // cleared in the flags.
    bool FromText(const QString& text, bool* alwaysOnTop);
};
