#include "StatusIndicator.h"

#include <gtest/gtest.h>

namespace {

const QColor kGrey(128, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kCyan(0, 255, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);

struct Step {
    ReceiveState state;
    const char* text;
    bool latch;
    QColor fill;
    QColor lamp;
    QColor textColour;
};

// One run through the states: once Reading Block was shown, Searching for Sync is
// held back (after CRC Ok too) until Stopped or Looking for Signal clears the latch.
// The lamp keeps the last verdict through the next block's states until a new
// verdict or Stopped.
const Step kRun[] = {
    {ReceiveState::kStopped, "Stopped", false, kGrey, kGrey, kBlack},
    {ReceiveState::kSearchingForSync, "Searching for Sync", false, kYellow, kGrey, kBlack},
    {ReceiveState::kReadingBlock, "Reading Block", true, kCyan, kGrey, kBlue},
    {ReceiveState::kSearchingForSync, "Reading Block", true, kCyan, kGrey, kBlue},
    {ReceiveState::kCrcOk, "CRC Ok", true, kGreen, kGreen, kBlue},
    {ReceiveState::kSearchingForSync, "CRC Ok", true, kGreen, kGreen, kBlue},
    {ReceiveState::kReadingBlock, "Reading Block", true, kCyan, kGreen, kBlue},
    {ReceiveState::kCrcBad, "CRC Bad", true, kRed, kRed, kRed},
    {ReceiveState::kCpuTooSlow, "CRC Bad", true, kRed, kRed,
     kRed}, // a state the indicator does not show changes nothing
    {ReceiveState::kLookingForSignal, "Looking for Signal", false, kGrey, kRed, kBlack},
    {ReceiveState::kSearchingForSync, "Searching for Sync", false, kYellow, kRed, kBlack},
    {ReceiveState::kReadingBlock, "Reading Block", true, kCyan, kRed, kBlue},
    {ReceiveState::kStopped, "Stopped", false, kGrey, kGrey, kBlack},
    {ReceiveState::kSearchingForSync, "Searching for Sync", false, kYellow, kGrey, kBlack},
    // UDP audio that stopped coming: said as in the status bar, not "Looking for Signal"
    {ReceiveState::kNoAudio, "No audio arriving", false, kGrey, kGrey, kBlack},
    {ReceiveState::kLookingForSignal, "Looking for Signal", false, kGrey, kGrey, kBlack},
};

TEST(StatusIndicator, StateTableWithReadingLatch)
{
    CStatusIndicator indicator;
    int index = 0;
    for (const Step& step : kRun) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        indicator.SetState(step.state);
        EXPECT_EQ(indicator.Text().toStdString(), step.text);
        EXPECT_EQ(indicator.ReadingLatch(), step.latch);
        EXPECT_EQ(indicator.FillColour(), step.fill);
        EXPECT_EQ(indicator.LampColour(), step.lamp);
        EXPECT_EQ(indicator.TextColour(), step.textColour);
    }
}

int CountPixels(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour) ++count;
    return count;
}

TEST(StatusIndicator, HalfFillSplitsBarAndTextAtTheEdge)
{
    CStatusIndicator indicator;
    indicator.SetState(ReceiveState::kLookingForSignal); // grey fill, black text
    indicator.SetFill(20);
    const QSize size(240, 20);
    const QImage image = indicator.Render(size);
    const int bar = size.width() - size.height(); // 220, the lamp square follows

    EXPECT_EQ(image.pixelColor(109, 0), kGrey);
    EXPECT_NE(image.pixelColor(110, 0), kGrey);
    EXPECT_EQ(image.pixelColor(bar, 0), kBlack);      // lamp square
    EXPECT_EQ(image.pixelColor(bar + 2, 10), kBlack); // its 3-pixel rim
    EXPECT_EQ(image.pixelColor(bar + 10, 10), kGrey); // the lamp

    // "Looking for Signal" is centred across the edge: dark blue left, black right
    const QColor textOnFill(64, 64, 128);
    EXPECT_GT(CountPixels(image, QRect(0, 0, 110, 20), textOnFill), 0);
    EXPECT_EQ(CountPixels(image, QRect(110, 0, bar - 110, 20), textOnFill), 0);
    EXPECT_GT(CountPixels(image, QRect(110, 0, bar - 110, 20), kBlack), 0);
    EXPECT_EQ(CountPixels(image, QRect(0, 0, 110, 20), kBlack), 0);
}

TEST(StatusIndicator, FillBeyondFullStopsAtTheLamp)
{
    CStatusIndicator indicator;
    indicator.SetState(ReceiveState::kCrcOk);
    indicator.SetFill(55); // one fill step per display tick can run past 40
    const QImage image = indicator.Render(QSize(240, 20));
    EXPECT_EQ(image.pixelColor(219, 0), kGreen);
    EXPECT_EQ(image.pixelColor(220, 0), kBlack);
    EXPECT_EQ(image.pixelColor(230, 10), kGreen);
}

} // namespace
