/*
 * Gives each receive state two fixed texts, the indicator's name and the status pane's padded
 * text, found by a linear search of one table. A state missing from the table gets an empty string
 * from both functions, the same as an entry whose text is "".
 */
#include "ReceiveStateText.h"

namespace {

struct StateText {
    ReceiveState state;
    const char* indicator;
    const char* pane;
};

constexpr StateText kTexts[] = {
    {ReceiveState::kStopped, "Stopped", "Stopped"},
    {ReceiveState::kLookingForSignal, "Looking for Signal", " Looking for Signal "},
    {ReceiveState::kSearchingForSync, "Searching for Sync", " Searching for Sync "},
    {ReceiveState::kReadingBlock, "Reading Block", "    Reading Block   "},
    {ReceiveState::kCrcOk, "CRC Ok", ""},
    {ReceiveState::kCrcBad, "CRC Bad", ""},
    {ReceiveState::kCpuTooSlow, "", " CPU too slow "},
    {ReceiveState::kNoAudio, "No audio arriving", " No audio arriving "},
};

// Returns the first entry for the state, or null when the table has none.
const StateText* Find(ReceiveState state)
{
    for (const StateText& t : kTexts) {
        if (t.state == state) return &t;
    }
    return nullptr;
}

} // namespace

QString IndicatorText(ReceiveState state)
{
    const StateText* t = Find(state);
    return t ? QLatin1String(t->indicator) : QString();
}

QString StatusPaneText(ReceiveState state)
{
    const StateText* t = Find(state);
    return t ? QLatin1String(t->pane) : QString();
}
