/*
 * Fills the 256-colour table once, in ramps that add four units per value and raise one colour
 * channel at a time.
 */
#include "WaterfallPalette.h"

CWaterfallPalette::CWaterfallPalette()
{
    for (int v = 0; v < kColours; ++v) {
        QRgb c;
        if (v <= 62) c = qRgb(0, 0, 4 * v);
        else if (v == 63) c = qRgb(0, 0, 255);
        else if (v <= 126) c = qRgb(0, 4 * (v - 64), 255);
        else if (v <= 128) c = qRgb(0, 255, 255);
        else if (v <= 190) c = qRgb(4 * (v - 128), 255, 256 - 4 * (v - 128));
        else if (v == 191) c = qRgb(255, 255, 0);
        else if (v <= 253) c = qRgb(255, 255, 4 * (v - 192));
        else if (v == 254) c = qRgb(255, 255, 255);
        else c = qRgb(0, 0, 0);
        colours_[v] = c;
    }
}
