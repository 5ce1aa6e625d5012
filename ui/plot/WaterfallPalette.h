#pragma once

#include <QRgb>

#include <array>

// The waterfall's 256 colours for spectrum values 0 to 255 (255 being full scale):
// black through blue, cyan and yellow to white, and full scale itself black, so a
// saturated bin stands out as a dark hole in the brightest part of a signal.
class CWaterfallPalette {
public:
    static constexpr int kColours = 256;

    CWaterfallPalette();

    // Values past full scale come from clipped audio and look like full scale (black);
    // values below 0 look like 0.
    QRgb Colour(int value) const
    {
        if (value < 0) value = 0;
        if (value >= kColours) value = kColours - 1;
        return colours_[value];
    }

private:
    std::array<QRgb, kColours> colours_;
};
