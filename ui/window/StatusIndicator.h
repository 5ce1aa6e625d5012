#pragma once

#include "ReceiveState.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QString>

// The bar on the form that names the receive state, fills from left to right while a
// block is read, and ends in a lamp that turns green for a good block and red for a
// bad one. The lamp keeps the last verdict until the next one or the stop, so a
// glance shows how the last block fared. Once "Reading Block" was shown, "Searching
// for Sync" is held back until the receive stops or looks for a signal again, so the
// name does not flicker.
class CStatusIndicator : public QFrame {
    Q_OBJECT

public:
    static constexpr int kFullFill = 40; // fill levels are fortieths of the bar

    explicit CStatusIndicator(QWidget* parent = nullptr);

    void SetFill(int level);
    void SetState(ReceiveState state);

    QString Text() const { return text_; }
    int FillLevel() const { return fillLevel_; }
    bool ReadingLatch() const { return readingLatch_; }
    QColor LampColour() const { return lampColour_; }
    QColor FillColour() const { return fillColour_; }
    QColor TextColour() const { return textColour_; }

    // The picture of bar, text and lamp for a client area of this size.
    QImage Render(const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool readingLatch_ = false;
    int fillLevel_ = 0;
    QString text_;
    QColor lampColour_{128, 128, 128};
    QColor barBackgroundColour_;
    QColor textColour_{0, 0, 0};
    QColor fillColour_{128, 128, 128};
};
