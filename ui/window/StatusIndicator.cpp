/*
 * Paints the receive-state bar from colour and text fields that SetState sets for each state, and
 * from a fill level in fortieths that SetFill sets. Render draws the fill, the unfilled
 * background, the lamp and the centred text into an image of the requested size. paintEvent places
 * that image inside the frame's sunken edge. Both setters call update() so the next paint shows
 * the change.
 */
#include "StatusIndicator.h"

#include "ReceiveStateText.h"

#include <QPainter>

namespace {

const QColor kGrey(128, 128, 128);
const QColor kTextOnFill(64, 64, 128);

} // namespace

CStatusIndicator::CStatusIndicator(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken); // the static and the client edge
    // Read once at construction, so the unfilled part keeps the palette's window colour of that
    // moment.
    barBackgroundColour_ = palette().color(QPalette::Window);
}

void CStatusIndicator::SetFill(int level)
{
    fillLevel_ = level;
    update();
}

void CStatusIndicator::SetState(ReceiveState state)
{
    switch (state) {
    case ReceiveState::kStopped:
        // Only the stop and the two CRC verdicts change the lamp; every other state leaves it
        // showing the last verdict.
        readingLatch_ = false;
        fillColour_ = kGrey;
        lampColour_ = kGrey;
        textColour_ = Qt::black;
        text_ = IndicatorText(state);
        break;
    case ReceiveState::kNoAudio:
    case ReceiveState::kLookingForSignal:
        readingLatch_ = false;
        fillColour_ = kGrey;
        textColour_ = Qt::black;
        text_ = IndicatorText(state);
        break;
    case ReceiveState::kSearchingForSync:
        // While the latch is set, the text and fill of the block being read stay; only a stop, no
        // audio or looking for signal clear the latch.
        if (!readingLatch_) {
            fillColour_ = QColor(255, 255, 0);
            text_ = IndicatorText(state);
        }
        break;
    case ReceiveState::kReadingBlock:
        readingLatch_ = true;
        fillColour_ = QColor(0, 255, 255);
        textColour_ = QColor(0, 0, 255);
        text_ = IndicatorText(state);
        break;
    case ReceiveState::kCrcOk:
        fillColour_ = QColor(0, 255, 0);
        lampColour_ = QColor(0, 255, 0);
        textColour_ = QColor(0, 0, 255);
        text_ = IndicatorText(state);
        break;
    case ReceiveState::kCrcBad:
        fillColour_ = QColor(255, 0, 0);
        lampColour_ = QColor(255, 0, 0);
        textColour_ = QColor(255, 0, 0);
        text_ = IndicatorText(state);
        break;
    // Any other state, such as kCpuTooSlow, changes no colour or text, but the window title is
    // still set again below.
    default:
        break;
    }
    setWindowTitle(text_); // the window text is the state text, for whoever watches it
    update();
}

QImage CStatusIndicator::Render(const QSize& size) const
{
    const int w = size.width();
    const int h = size.height();
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return image;

    // The lamp is a square as tall as the client at its right end, its colour drawn 3 pixels
    // inside a black border; the bar takes the width to its left.
    const QRect lampSquare(w - h, 0, h, h);
    const QRect lamp = lampSquare.adjusted(3, 3, -3, -3);
    const int barWidth = qMax(0, w - h);
    // Example: a 200 by 20 client leaves a 180-pixel bar, and fill level 10 fills 180 * 10 / 40 =
    // 45 pixels. The bound keeps levels above 40, or below 0, from running past the bar.
    const int fx = barWidth * fillLevel_ / kFullFill;
    const QRect filled(0, 0, qBound(0, fx, barWidth), h);
    const QRect unfilled(filled.right() + 1, 0, barWidth - filled.width(), h);
    const QRect bar(0, 0, barWidth, h);

    QPainter p(&image);
    p.fillRect(filled, fillColour_);
    p.fillRect(unfilled, barBackgroundColour_);
    p.fillRect(lampSquare, Qt::black);
    p.fillRect(lamp, lampColour_);

    // the text changes colour where it crosses the edge of the fill
    p.setFont(font());
    // Both passes centre the same text in the whole bar, so the two coloured parts join exactly at
    // the fill's edge.
    p.setClipRect(filled);
    p.setPen(kTextOnFill);
    p.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, text_);
    p.setClipRect(unfilled);
    p.setPen(textColour_);
    p.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, text_);
    return image;
}

void CStatusIndicator::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event); // the sunken edge
    const QRect client = contentsRect();
    QPainter painter(this);
    painter.drawImage(client.topLeft(), Render(client.size()));
}
