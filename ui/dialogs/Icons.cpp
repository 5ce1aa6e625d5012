/*
 * Draws the program's icons in code with QPainter. The application and tool bar icons go through
 * DrawnIcon, which runs one painting function on a 32 by 32 unit canvas at each of several pixel
 * sizes and gathers the results into one QIcon, so each size is drawn rather than scaled from one
 * bitmap. The Start and Stop faces are single pixmaps at the size asked for, laid out by
 * ButtonFace in fractions of the width and height, with a coloured sign on the left and two lines
 * of words on the right.
 */
#include "Icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <functional>

namespace {

using Painting = std::function<void(QPainter&)>;

// Draws on a 32 x 32 canvas scaled to each size the icon is asked for.
QIcon DrawnIcon(const Painting& paint)
{
    QIcon icon;
    // QIcon chooses among these pixmaps by the size requested.
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        // Transparent, so only what the painting function draws shows around the shape.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The factor maps the 32-unit canvas onto the pixmap: at 16 pixels it is 0.5, so a 30-unit
        // rectangle covers 15 pixels.
        painter.scale(size / 32.0, size / 32.0);
        paint(painter);
        // Painting is ended before the pixmap is added to the icon, so nothing still draws on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void PaintApplication(QPainter& p)
{
    // night sky, a satellite, and its signal as a phase-reversing wave
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 32, 72));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

    p.setBrush(QColor(200, 200, 210));
    // The satellite's body, then its two side panels at the same height on either side.
    p.drawRect(QRectF(17, 5, 6, 6));
    p.setBrush(QColor(70, 130, 220));
    p.drawRect(QRectF(10, 6.5, 6, 3));
    p.drawRect(QRectF(24, 6.5, 6, 3));

    QPainterPath wave;
    wave.moveTo(3, 22);
    // 53 points at half-unit steps, running from x 3 to x 29.
    for (int i = 0; i <= 52; ++i) {
        const double x = 3 + i * 0.5;
        // Points 0 to 12 and 26 to 38 get phase 0, points 13 to 25 and 39 to 51 get pi, and point
        // 52 gets 0; each run of 13 points spans 6.5 units, one whole period of the sine below.
        const double phase = (i / 13) % 2 == 0 ? 0.0 : M_PI; // a reversal every quarter
        // Amplitude 5 around y 22, so the wave stays between y 17 and y 27.
        wave.lineTo(x, 22 - 5 * std::sin(i * 0.5 * 2 * M_PI / 6.5 + phase));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 255, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
}

QPixmap ButtonFace(const QSize& size, const QColor& colour, bool triangle, const QString& word)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();

    // the sign on the left third, the words on the rest
    const QRectF sign(w * 0.04, h * 0.2, w * 0.3, h * 0.6);
    // The outline is the fill colour darkened, which gives the sign an edge on a light background.
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    if (triangle) {
        // A right-pointing triangle with its tip at the middle of the sign area's right edge.
        const QPolygonF arrow{QPointF(sign.left(), sign.top()), QPointF(sign.right(), sign.center().y()),
                              QPointF(sign.left(), sign.bottom())};
        p.drawPolygon(arrow);
    } else {
        // The square takes the shorter side of the sign area, centred in it: a 100 by 40 face has
        // a 30 by 24 area, so the square is 24 pixels.
        const double side = qMin(sign.width(), sign.height());
        p.drawRect(QRectF(sign.center().x() - side / 2, sign.center().y() - side / 2, side, side));
    }

    QFont font;
    font.setBold(true);
    // Text 30% of the face's height with a floor of 6 pixels; a 40-pixel-high face gets 12.
    font.setPixelSize(qMax(6, int(h * 0.3)));
    p.setFont(font);
    p.setPen(Qt::black);
    const QRectF words(w * 0.36, 0, w * 0.62, h);
    // The word fills the band from 12% to 50% of the height and the key name the band from 50% to
    // 88%.
    p.drawText(QRectF(words.left(), h * 0.12, words.width(), h * 0.38), Qt::AlignCenter, word);
    p.drawText(QRectF(words.left(), h * 0.5, words.width(), h * 0.38), Qt::AlignCenter, QStringLiteral("F12"));
    return pixmap;
}

} // namespace

namespace Icons {

QIcon Application() { return DrawnIcon(PaintApplication); }

QPixmap Start(const QSize& size) { return ButtonFace(size, QColor(0, 190, 0), true, QStringLiteral("START")); }

QPixmap Stop(const QSize& size) { return ButtonFace(size, QColor(220, 0, 0), false, QStringLiteral("STOP")); }

QIcon InputSource()
{
    // a wave going into a socket
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0, 120, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        QPainterPath wave;
        wave.moveTo(2, 16);
        // Two full periods: i * pi / 8 reaches 4 pi at i 32, while x runs from 2.5 to 18.
        for (int i = 1; i <= 32; ++i) wave.lineTo(2 + i * 0.5, 16 - 6 * std::sin(i * M_PI / 8));
        p.drawPath(wave);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(QColor(90, 90, 90));
        p.drawRoundedRect(QRectF(20, 8, 10, 16), 2, 2);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(25, 16), 2.5, 2.5);
    });
}

QIcon AdjustLevel()
{
    // three sliders
    return DrawnIcon([](QPainter& p) {
        // Knob centre heights for the three sliders, in canvas units.
        const double knobs[3] = {20, 10, 15};
        for (int i = 0; i < 3; ++i) {
            // The sliders stand at x 7, 16 and 25.
            const double x = 7 + i * 9;
            p.setPen(QPen(QColor(60, 60, 60), 2));
            p.drawLine(QPointF(x, 4), QPointF(x, 28));
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(0, 150, 255));
            p.drawRect(QRectF(x - 4, knobs[i] - 2.5, 8, 5));
        }
    });
}

QIcon ClearScreens()
{
    // a page with a red cross
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 3, 18, 24));
        p.setPen(QPen(QColor(160, 160, 160), 1.5));
        // Grey text lines at y 8, 12, 16 and 20.
        for (int y = 8; y <= 22; y += 4) p.drawLine(QPointF(8, y), QPointF(20, y));
        p.setPen(QPen(QColor(220, 0, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(29, 29));
        p.drawLine(QPointF(29, 16), QPointF(16, 29));
    });
}

QIcon OutputSettings()
{
    // a page going into a folder
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(2, 12, 28, 17));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 16));
        p.setPen(QPen(QColor(0, 120, 0), 1.5));
        // Green lines at y 7, 11 and 15 on the page.
        for (int y = 7; y <= 15; y += 4) p.drawLine(QPointF(11, y), QPointF(21, y));
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(250, 215, 100));
        // Drawn after the page, so the folder's front covers the page below y 17 and the page
        // seems to sit inside.
        p.drawRect(QRectF(2, 17, 28, 12));
    });
}

QIcon RigControl()
{
    // a radio with a tuning knob and a display
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(70, 70, 80));
        p.drawRoundedRect(QRectF(2, 8, 28, 18), 2, 2);
        p.setBrush(QColor(120, 230, 255));
        p.drawRect(QRectF(5, 11, 12, 6));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(QPointF(24, 17), 4.5, 4.5);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(24, 17), QPointF(24, 13));
        // A slanted line rising from the case's top edge to (4, 2).
        p.drawLine(QPointF(8, 8), QPointF(4, 2));
    });
}

QIcon HelpTopics()
{
    return DrawnIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        QFont font;
        font.setBold(true);
        // 22 units on the 32-unit canvas, scaled with the rest of the drawing.
        font.setPixelSize(22);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("?"));
    });
}

} // namespace Icons
