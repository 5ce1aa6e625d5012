#pragma once

// The titles of the program's tabs in the order the window shows them, each with the
// key that selects it: the Signal tab first, then the telemetry pages (numbered from 1,
// as the document numbers them). telvar-decode heads each page it prints with them.
inline constexpr int kTabTitleCount = 8;
inline constexpr const char* kTabTitles[kTabTitleCount] = {
    "Signal-F1", "Status-F2",      "IF Matrix-F3", "Navigation-F4",
    "Power-F5",  "Temperature-F6", "Mailbox-F7",   "Raw Data-F8",
};
