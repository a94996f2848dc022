// Draws every picture the desktop application shows and writes it into a folder.
//
//   jximagegen <out-folder> <name>... [--sheet <file.png>]
//
// Each name is one picture ("add_normal.bmp", "play_normal.png", ...); its suffix decides the file
// format. Unknown names and failed writes end the program with status 1. With --sheet, a contact
// sheet of the pictures (each at its own size and magnified) is written as well, for review.
//
// All pictures share one look: a deep blue to teal family for the window's controls and a warm
// orange for the convert action, flat shapes with soft gradients, drawn on the pixel grid so that
// they stay crisp at their own size.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Palette

const QColor kBlue(0x1d, 0x62, 0xb5);
// Of these, kMint and kCoral mark the add and remove badges (kCoral also the muted speaker's
// cross), kOrange the clip, notes and start/end marks, and kBlueLight with kInk the speaker's
// gradient.
const QColor kBlueLight(0x3b, 0x8d, 0xdc);
const QColor kTeal(0x12, 0x9c, 0xa3);
const QColor kMint(0x1f, 0xb8, 0x8f);
const QColor kOrange(0xf7, 0x9a, 0x32);
const QColor kCoral(0xe2, 0x4d, 0x48);
const QColor kInk(0x27, 0x4a, 0x72);
// The window's own background colour, around the corners of the pictures that have no alpha.
const QColor kWindow(0xef, 0xef, 0xef);

// Blends each channel, alpha included, a fraction t of the way from a to b: t = 0 gives a, t = 1
// gives b, and t = 0.5 from kBlue to kTeal puts red at (29 + 18) / 2 = 23.5 of 255, the middle
// wave colour of drawSpeaker.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Tile and banner buttons are drawn once for each of these states; chips and speakers only in
// their normal look.
enum class State { Normal, Hover, Press };

// A new premultiplied ARGB picture filled with one colour: transparent by default, the window
// colour for the BMP tiles, which cannot carry alpha.
QImage blank(int w, int h, const QColor& fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// The picture-drawing functions call this right after making their painter; writeSheet leaves it
// off, so its magnified copies show whole pixels.
void smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// A pen with round caps and joins, for strokes whose ends show: sound arcs, the question mark's
// hook, the mute cross and the phone's screen wave.
QPen roundPen(const QColor& c, double width)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A gradient from the top edge of r to its bottom edge in painter coordinates, so it only fits a
// shape drawn over r; beyond those edges the end colours continue.
QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// ---------------------------------------------------------------------------------------------
// Glyph shapes, in a box of the given size around a centre

// An eighth note: an oval head at the bottom left, a stem and a flag to the right.
QPainterPath notePath(QPointF c, double size)
{
    // Coordinates below are in sixteenths of size: s is one pixel when size is 16, so size 40
    // gives s = 2.5 and the head's radii become 9 and 6.75.
    const double s = size / 16.0;
    QPainterPath head;
    QTransform t;
    t.translate(c.x() - 2.6 * s, c.y() + 4.4 * s);
    t.rotate(-22);
    head.addEllipse(QPointF(0, 0), 3.6 * s, 2.7 * s);
    // The head is an ellipse tilted 22 degrees counterclockwise on screen, placed left of and
    // below the centre.
    QPainterPath path = t.map(head);
    path.setFillRule(Qt::WindingFill);  // overlapping parts add up instead of cancelling
    // The stem starts 2.55 s right of the head's centre, near its right edge, and runs 11.6 s down
    // from c.y - 7 s into the head.
    const double stemX = c.x() - 2.6 * s + 2.55 * s;
    path.addRect(QRectF(stemX, c.y() - 7.0 * s, 1.6 * s, 11.6 * s));
    QPainterPath flag;
    flag.moveTo(stemX + 1.0 * s, c.y() - 7.0 * s);
    // Two curves make the flag: one bows out from the stem's top to a tip below right, the other
    // comes back to the stem 4 s below its top.
    flag.cubicTo(stemX + 2.0 * s, c.y() - 3.6 * s, stemX + 6.8 * s, c.y() - 3.4 * s,
                 stemX + 5.4 * s, c.y() + 1.6 * s);
    flag.cubicTo(stemX + 5.6 * s, c.y() - 1.8 * s, stemX + 3.2 * s, c.y() - 2.4 * s,
                 stemX + 1.0 * s, c.y() - 3.0 * s);
    flag.closeSubpath();
    path.addPath(flag);
    // simplified merges head, stem and flag into one outline without inner edges.
    return path.simplified();
}

// A phone: rounded body with a screen hole; the screen rectangle is returned through `screen`.
QPainterPath phonePath(const QRectF& body, QRectF* screen)
{
    const double w = body.width();
    QPainterPath path;
    // The corner radius is a fifth of the width; the screen keeps 14% margins at the sides, 12% of
    // the height above and 20% below. For the banner's 27 x 48 body that is a 5.4 radius and a
    // 19.44 x 32.64 screen.
    path.addRoundedRect(body, w * 0.2, w * 0.2);
    const QRectF scr(body.left() + w * 0.14, body.top() + body.height() * 0.12, w * 0.72,
                     body.height() * 0.68);
    QPainterPath hole;
    hole.addRoundedRect(scr, w * 0.06, w * 0.06);
    if (screen)
        *screen = scr;
    // The screen is cut out of the body, so callers fill it in a second step; a nullptr screen
    // serves the shadow passes, which need only the outline.
    path = path.subtracted(hole);
    return path;
}

// Sound arcs to the right of a point, like waves leaving a speaker.
void drawWaves(QPainter& p, QPointF c, const std::vector<double>& radii, const QPen& pen,
               double span = 90)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (double r : radii) {
        QPainterPath arc;
        QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        // Qt angles are degrees counterclockwise from three o'clock: each arc starts at +span/2
        // and sweeps clockwise to -span/2, so span 90 runs from 45 degrees above the rightward
        // direction to 45 below.
        arc.arcMoveTo(box, span / 2);
        arc.arcTo(box, span / 2, -span);
        p.drawPath(arc);
    }
}

// A right-pointing triangle of height h around c.
QPainterPath playTriangle(QPointF c, double h)
{
    // The box is 0.9 h wide with the base 0.4 of that width left of c and the tip 0.6 right: for h
    // = 11 the base sits at c.x - 3.96 and the tip at c.x + 5.94.
    const double w = h * 0.9;
    QPolygonF tri;
    tri << QPointF(c.x() - w * 0.4, c.y() - h / 2) << QPointF(c.x() + w * 0.6, c.y())
        << QPointF(c.x() - w * 0.4, c.y() + h / 2);
    QPainterPath path;
    path.addPolygon(tri);
    path.closeSubpath();
    return path;
}

// ---------------------------------------------------------------------------------------------
// Banner

const int kBannerW = 784;
const int kBannerH = 69;

void bannerBackground(QPainter& p, int w, int h)
{
    // Teal on the left, settling into one flat deep blue from x = 560 on, where the buttons sit.
    QLinearGradient across(0, 0, w, 0);
    across.setColorAt(0.00, QColor(0x13, 0x86, 0x9a));
    across.setColorAt(0.40, QColor(0x17, 0x62, 0xa0));
    across.setColorAt(560.0 / w, QColor(0x15, 0x45, 0x82));
    across.setColorAt(1.00, QColor(0x15, 0x45, 0x82));
    p.fillRect(QRectF(0, 0, w, h), across);

    // Over the colour, a white tint fading out by mid-height and a dark tint growing from 60% down
    // to the bottom edge.
    QLinearGradient sheen(0, 0, 0, h);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 34));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.6, QColor(0, 0, 0, 0));
    sheen.setColorAt(1.0, QColor(0, 0, 0, 38));
    p.fillRect(QRectF(0, 0, w, h), sheen);

    // A one-pixel dark line closes the bottom and a faint white line lights the top.
    p.fillRect(QRectF(0, h - 1, w, 1), QColor(0x0a, 0x24, 0x46));
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255, 40));
}

QImage drawBanner()
{
    QImage img = blank(kBannerW, kBannerH);
    QPainter p(&img);
    smooth(p);
    bannerBackground(p, kBannerW, kBannerH);

    // Soft light discs behind the motif.
    const struct { double x, y, r; int a; } discs[] = {
        {70, 10, 70, 16}, {250, 80, 90, 12}, {430, -20, 80, 10}, {540, 60, 50, 8}};
    // Each disc fades from alpha a at its centre to nothing at radius r; centres above or below
    // the strip, as at y = -20 and y = 80, leave only part of a disc inside.
    for (const auto& d : discs) {
        QRadialGradient g(QPointF(d.x, d.y), d.r);
        g.setColorAt(0, QColor(255, 255, 255, d.a));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
    }

    // A waveform of rounded bars; the clip cut from it glows orange between two markers.
    const double midY = 34.5;
    // 76 bars 6 px apart put the first at x = 28 and the last at 28 + 75 x 6 = 478, left of the
    // dots and the phone.
    const double x0 = 28, pitch = 6;
    const int bars = 76;
    const int clipFirst = 30, clipLast = 51;
    // The clip spans bars 30 to 51 with 4.5 px to spare: clipL = 28 + 180 - 4.5 = 203.5 and clipR
    // = 28 + 306 + 4.5 = 338.5.
    const double clipL = x0 + clipFirst * pitch - 4.5, clipR = x0 + clipLast * pitch + 4.5;

    QLinearGradient band(0, 6, 0, 63);
    band.setColorAt(0, QColor(255, 255, 255, 40));
    band.setColorAt(1, QColor(255, 255, 255, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    // A faint band behind the clip, from y 6 to 63, the same span as the markers' posts.
    p.drawRoundedRect(QRectF(clipL, 6, clipR - clipL, 57), 5, 5);

    for (int i = 0; i < bars; ++i) {
        const double t = double(i) / (bars - 1);
        // The envelope rises from sin(0.04 pi) at the ends to 1 in the middle and never reaches
        // zero; the power 0.7 flattens its top.
        const double env = std::pow(std::sin(kPi * (0.04 + 0.92 * t)), 0.7);
        // A few incommensurate partials give a loudness that looks like music, not a pattern.
        const double level = std::abs(0.5 * std::sin(i * 0.29 + 0.4) +
                                      0.32 * std::sin(i * 0.83 + 1.9) +
                                      0.18 * std::sin(i * 2.71 + 0.3));
        // half runs from 3 to 23 px: the level is scaled by 1.25 and capped at 1, so any level
        // from 0.8 up gives full height, and the tallest bar, 11.5 to 57.5 around midY, stays
        // inside the 69 px strip.
        const double half = std::round(3 + 20 * env * (0.25 + 0.75 * std::min(1.0, level * 1.25)));
        const double x = x0 + i * pitch;
        const bool inClip = i >= clipFirst && i <= clipLast;
        QRectF bar(x - 1.5, midY - half, 3, 2 * half);
        if (inClip) {
            QLinearGradient g(bar.topLeft(), bar.bottomLeft());
            g.setColorAt(0, QColor(0xff, 0xc0, 0x6a));
            g.setColorAt(0.5, kOrange);
            g.setColorAt(1, QColor(0xff, 0xc0, 0x6a));
            p.setBrush(g);
        } else {
            // Bars outside the clip are most opaque in the middle: alpha 70 at either end, 140 at
            // t = 0.5.
            const int a = int(70 + 70 * (1 - std::abs(t - 0.5) * 2));
            p.setBrush(QColor(255, 255, 255, a));
        }
        p.drawRoundedRect(bar, 1.5, 1.5);
    }

    // Clip markers: thin white posts with a small flag pointing into the clip.
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? clipL : clipR;
        // std::round moves each marker to a whole pixel: 203.5 becomes 204, so the left post
        // covers x 203 to 205.
        p.fillRect(QRectF(std::round(x) - 1, 6, 2, 57), QColor(255, 255, 255, 230));
        QPainterPath flag;
        // dir points the flag into the clip: rightward from the left post, leftward from the right
        // one.
        const double dir = side == 0 ? 1 : -1;
        flag.moveTo(std::round(x), 6);
        flag.lineTo(std::round(x) + dir * 7, 6);
        flag.lineTo(std::round(x), 13);
        flag.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawPath(flag);
    }

    // The clip travels on to a phone, drawn with a note on its screen and rings around it.
    const double dotsY = midY;
    // Four dots, at x = 500, 505, 510 and 515, bridge the waveform and the phone at x = 522.
    for (double x = 500; x < 516; x += 5) {
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawEllipse(QPointF(x, dotsY), 1.3, 1.3);
    }
    const QRectF body(522, 11, 27, 48);
    QRectF screen;
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is the same outline moved 1 px right and 1.5 px down, drawn first so the body
    // covers most of it.
    p.drawPath(phonePath(body.translated(1, 1.5), nullptr));
    p.setBrush(QColor(255, 255, 255, 240));
    p.drawPath(phonePath(body, &screen));
    // The screen hole left in the body is filled here with its own gradient, then the note goes
    // over it.
    QLinearGradient scr = vertical(screen, QColor(0x2b, 0xb3, 0xb6), QColor(0x1c, 0x6f, 0xb4));
    p.setBrush(scr);
    p.drawRoundedRect(screen, 1.5, 1.5);
    p.setBrush(kOrange);
    p.drawPath(notePath(screen.center() + QPointF(0, -0.5), 17));
    // Both arcs lie wholly right of the phone: at their ends, 35 degrees off the axis, the nearer
    // one is still 16.4 px across from the centre, past the body's half-width of 13.5.
    drawWaves(p, QPointF(body.center().x(), body.center().y()), {20, 26},
              roundPen(QColor(255, 255, 255, 150), 2), 70);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Banner buttons: a round badge on a cut of the banner itself, so the edges meet seamlessly.

const int kBannerBtnW = 45;
const int kBannerBtnH = 69;

using GlyphFn = std::function<void(QPainter&, QPointF)>;

QImage drawBannerButton(int x, State s, const GlyphFn& glyph)
{
    // The background is the banner's own pixels from x to x + 44, redrawn for each button, so a
    // button placed at that x over the banner matches it; the catalogue's x values are 612, 661
    // and 710, and the last ends at 755, inside the 784 px banner.
    QImage img = drawBanner().copy(x, 0, kBannerBtnW, kBannerBtnH);
    QPainter p(&img);
    smooth(p);
    const QPointF c(22.5, 33.5);
    // Pressing moves the badge and glyph down 1 px; the hover glow stays centred on c.
    const double shift = s == State::Press ? 1 : 0;
    const QPointF cc = c + QPointF(0, shift);
    p.setPen(Qt::NoPen);
    if (s == State::Hover) {
        QRadialGradient glow(c, 24);
        glow.setColorAt(0, QColor(255, 255, 255, 60));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(glow);
        p.drawEllipse(c, 24, 24);
    }
    QColor fill = s == State::Normal ? QColor(255, 255, 255, 26)
                  : s == State::Hover ? QColor(255, 255, 255, 64)
                                      : QColor(0x08, 0x1c, 0x3a, 110);
    p.setBrush(fill);
    p.setPen(QPen(QColor(255, 255, 255, s == State::Press ? 150 : s == State::Hover ? 250 : 190),
                  1.5));
    // Radius 14.25 with a 1.5 px pen puts the ring's outer edge 15 px from the centre.
    p.drawEllipse(cc, 14.25, 14.25);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, s == State::Press ? 225 : 255));
    // The glyph paints with the painter's state as left here: no pen and a white brush, a little
    // translucent when pressed.
    glyph(p, cc);
    return img;
}

void infoGlyph(QPainter& p, QPointF c)
{
    // An 'i': a dot of radius 2 above a rounded bar from c.y - 2.5 to c.y + 8.
    p.drawEllipse(QPointF(c.x(), c.y() - 6.5), 2.0, 2.0);
    p.drawRoundedRect(QRectF(c.x() - 1.6, c.y() - 2.5, 3.2, 10.5), 1.4, 1.4);
}

void helpGlyph(QPainter& p, QPointF c)
{
    QPainterPath hook;
    const QRectF box(c.x() - 4.6, c.y() - 10.2, 9.2, 9.2);
    // The hook is stroked, not filled: an arc over a 9.2 px box above the centre, from 165 degrees
    // sweeping 235 clockwise to -70, then a curve down to c.y + 2.6.
    hook.arcMoveTo(box, 165);
    hook.arcTo(box, 165, -235);
    hook.quadTo(QPointF(c.x(), c.y() - 0.6), QPointF(c.x(), c.y() + 2.6));
    // The stroke borrows the brush colour, and brush and pen are put back before the dot, leaving
    // the caller's state as it was.
    const QBrush keep = p.brush();
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(keep.color(), 3.0));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(keep);
    p.drawEllipse(QPointF(c.x(), c.y() + 7.5), 1.9, 1.9);
}

void homeGlyph(QPainter& p, QPointF c)
{
    QPainterPath house;
    house.setFillRule(Qt::WindingFill);
    QPolygonF roof;
    roof << QPointF(c.x() - 9, c.y() - 0.5) << QPointF(c.x(), c.y() - 9)
         << QPointF(c.x() + 9, c.y() - 0.5);
    house.addPolygon(roof);
    house.closeSubpath();
    house.addRect(QRectF(c.x() - 6, c.y() - 2, 12, 10));
    // Roof and wall become one outline; the door is then cut out, so the badge shows through it.
    house = house.simplified();
    QPainterPath door;
    door.addRoundedRect(QRectF(c.x() - 1.75, c.y() + 2, 3.5, 6.5), 0.8, 0.8);
    p.drawPath(house.subtracted(door));
}

// ---------------------------------------------------------------------------------------------
// Tiles: rounded buttons on the window background (BMP, no alpha)

struct TileColours {
    QColor top, bottom;
    int hoverLift;  // how much lighter the hovered tile is, in percent
};

// Draws the tile body for a state and returns the content offset (pressed content sinks).
QPointF drawTile(QPainter& p, const QRectF& r, double radius, const TileColours& base, State s)
{
    // Hover lightens both ends, the bottom 4 percent more: the blue tile's lift of 18 gives
    // lighter(118) and lighter(122). Press builds both ends from the base bottom colour,
    // darker(125) on top and darker(108) below, so the pressed tile is darkest at its top edge.
    TileColours c = base;
    if (s == State::Hover) {
        c.top = base.top.lighter(100 + base.hoverLift);
        c.bottom = base.bottom.lighter(100 + base.hoverLift + 4);
    } else if (s == State::Press) {
        c.top = base.bottom.darker(125);
        c.bottom = base.bottom.darker(108);
    }
    p.setPen(Qt::NoPen);
    // Only raised tiles cast the two soft shadows, one 1.5 px lower and one a little wider; a
    // pressed tile drops 0.5 px onto where they would be.
    if (s != State::Press) {
        p.setBrush(QColor(0, 0, 0, 26));
        p.drawRoundedRect(r.translated(0, 1.5), radius, radius);
        p.setBrush(QColor(0, 0, 0, 20));
        p.drawRoundedRect(r.adjusted(-0.5, 0, 0.5, 1), radius, radius);
    }
    const QRectF body = s == State::Press ? r.translated(0, 0.5) : r;
    p.setBrush(vertical(body, c.top, c.bottom));
    // The outline darkens the current bottom colour, so it follows the state.
    p.setPen(QPen(c.bottom.darker(135), 1));
    p.drawRoundedRect(body, radius, radius);

    // A soft gloss on the upper half; a press shows a shadow at the top edge instead.
    QPainterPath inner;
    // Clipping to the outline inset by 1 px keeps the gloss or shade off the border; save and
    // restore drop the clip afterwards.
    inner.addRoundedRect(body.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p.save();
    p.setClipPath(inner);
    p.setPen(Qt::NoPen);
    if (s == State::Press) {
        const QRectF shade(body.left(), body.top(), body.width(), 5);
        p.setBrush(vertical(shade, QColor(0, 0, 0, 60), QColor(0, 0, 0, 0)));
        p.drawRect(shade);
    } else {
        const QRectF gloss(body.left(), body.top(), body.width(), body.height() * 0.6);
        p.setBrush(vertical(gloss, QColor(255, 255, 255, s == State::Hover ? 80 : 60),
                            QColor(255, 255, 255, 0)));
        p.drawRect(gloss);
    }
    p.restore();
    if (s == State::Hover) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 110), 1));
        p.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    // The caller translates by this offset, so a pressed tile's face moves 1 px right and down.
    return s == State::Press ? QPointF(1, 1) : QPointF(0, 0);
}

const TileColours kBlueTile{QColor(0x2f, 0x82, 0xd2), QColor(0x17, 0x54, 0x9f), 18};
const TileColours kOrangeTile{QColor(0xfb, 0xa5, 0x3c), QColor(0xe3, 0x5e, 0x16), 8};

// A tile button of the given size on the window colour; `content` draws its face, moved with
// the press.
QImage drawTileButton(int w, int h, double radius, const TileColours& colours, State s,
                      const std::function<void(QPainter&)>& content)
{
    QImage img = blank(w, h, kWindow);
    QPainter p(&img);
    smooth(p);
    // The tile leaves 1.5 px at the left, top and right and 2.5 px at the bottom for its shadow:
    // for 51 x 41 the body spans x 1.5 to 49.5 and y 1.5 to 38.5, and the lower shadow ends at 40.
    p.translate(drawTile(p, QRectF(1.5, 1.5, w - 3, h - 4), radius, colours, s));
    // content draws in button coordinates, already moved by the press offset.
    content(p);
    return img;
}

// The face of the add and remove buttons: a page with a note and a badge carrying + or -.
void fileButtonFace(QPainter& p, bool add)
{

    // Page with a folded corner.
    const QRectF page(13.5, 7.5, 17, 22);
    // The page spans x 13.5 to 30.5 and y 7.5 to 29.5 in the 51 x 41 button, its top right corner
    // cut 5 px along each edge.
    const double fold = 5;
    QPainterPath sheet;
    sheet.moveTo(page.topLeft());
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.bottomRight());
    sheet.lineTo(page.bottomLeft());
    sheet.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    // A translucent copy moved 0.5 right and 1 down is the page's shadow.
    p.drawPath(sheet.translated(0.5, 1));
    p.setBrush(vertical(page, QColor(255, 255, 255), QColor(0xe4, 0xee, 0xf8)));
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    // The fold is a triangle in the cut corner, a shade darker than the page.
    p.setBrush(QColor(0xb9, 0xcd, 0xe4));
    p.drawPath(corner);
    p.setBrush(kBlue);
    p.drawPath(notePath(QPointF(page.center().x() - 0.5, page.center().y() + 0.5), 12.5));

    // Badge.
    const QPointF b(31, 27.5);
    // The badge, centred at (31, 27.5), overlaps the page's lower right corner; a white ring 1.2
    // px wide around its radius of 7 sets it apart.
    const double r = 7;
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawEllipse(b + QPointF(0, 1), r + 1.2, r + 1.2);
    p.setBrush(Qt::white);
    p.drawEllipse(b, r + 1.2, r + 1.2);
    const QColor badge = add ? kMint : kCoral;
    p.setBrush(vertical(QRectF(b.x() - r, b.y() - r, 2 * r, 2 * r), badge.lighter(115),
                        badge.darker(110)));
    p.drawEllipse(b, r, r);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(b.x() - 4, b.y() - 1.1, 8, 2.2), 0.9, 0.9);
    // Both badges carry the horizontal bar; add also gets the vertical one, making a plus.
    if (add)
        p.drawRoundedRect(QRectF(b.x() - 1.1, b.y() - 4, 2.2, 8), 0.9, 0.9);
}

// The face of the convert button: a note flowing through an arrow into a phone.
void convertButtonFace(QPainter& p)
{

    const QColor shadow(0x9a, 0x34, 0x05, 90);
    // Draws each white shape over a copy of itself moved 1.5 px down in translucent dark orange,
    // the face's only shadow.
    auto both = [&](const QPainterPath& path) {
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawPath(path.translated(0, 1.5));
        p.setBrush(Qt::white);
        p.drawPath(path);
    };

    // Size 40 makes s = 2.5, so the note is two and a half times its 16 px design.
    both(notePath(QPointF(30, 40), 40));

    // Arrow: a shaft of two growing dashes and a bold head.
    QPainterPath arrow;
    arrow.setFillRule(Qt::WindingFill);
    // Two rounded squares, 6 and 8 px, and a triangle from x 71 to 86 share the centre line y =
    // 40.5 and are merged into one arrow outline.
    arrow.addRoundedRect(QRectF(51, 37.5, 6, 6), 2, 2);
    arrow.addRoundedRect(QRectF(60, 36.5, 8, 8), 2, 2);
    QPolygonF head;
    head << QPointF(71, 27.5) << QPointF(86, 40.5) << QPointF(71, 53.5);
    QPainterPath headPath;
    headPath.addPolygon(head);
    headPath.closeSubpath();
    arrow.addPath(headPath);
    both(arrow.simplified());

    const QRectF body(95, 14, 32, 53);
    QRectF screen;
    // The phone spans x 95 to 127 and y 14 to 67; its screen hole is filled with translucent
    // white, so the orange tile tints it.
    QPainterPath phone = phonePath(body, &screen);
    both(phone);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(screen, 1.5, 1.5);
    p.setPen(roundPen(Qt::white, 2.2));
    p.setBrush(Qt::NoBrush);
    // A small sound wave on the screen.
    QPainterPath wave;
    const double cy = screen.center().y();
    wave.moveTo(screen.left() + 3, cy);
    // Four curves alternate 7 px above and below the screen's middle across its width less 3 px
    // each side; the screen is 0.72 x 32 = 23.04 px wide, so each step is 4.26 px.
    const double step = (screen.width() - 6) / 4;
    for (int i = 0; i < 4; ++i) {
        const double x = screen.left() + 3 + i * step;
        wave.quadTo(QPointF(x + step / 2, cy + (i % 2 ? 7 : -7)), QPointF(x + step, cy));
    }
    p.drawPath(wave);
}

// ---------------------------------------------------------------------------------------------
// Preview buttons: round chips with a white glyph, on transparency

QImage drawChip(const TileColours& c, const GlyphFn& glyph)
{
    // The body's radius of 10.75 plus half its 1 px outline reaches 11.25 of the 12 px half-size;
    // the shadow, 11.3 px and 0.6 px lower, shows only at the bottom rim.
    QImage img = blank(24, 24);
    QPainter p(&img);
    smooth(p);
    const QPointF ctr(12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(ctr + QPointF(0, 0.6), 11.3, 11.3);
    p.setBrush(vertical(QRectF(1, 1, 22, 22), c.top, c.bottom));
    p.setPen(QPen(c.bottom.darker(130), 1));
    p.drawEllipse(ctr, 10.75, 10.75);
    p.setPen(Qt::NoPen);
    // The gloss is an ellipse over the upper half, fading from white at the top.
    p.setBrush(vertical(QRectF(2, 2, 20, 11), QColor(255, 255, 255, 70), QColor(255, 255, 255, 0)));
    p.drawEllipse(QRectF(4, 2.2, 16, 10));
    p.setBrush(Qt::white);
    // Glyphs draw with no pen and a white brush unless they set their own.
    glyph(p, ctr);
    return img;
}

const TileColours kTransportChip{QColor(0x3a, 0x8e, 0xdc), QColor(0x16, 0x50, 0x9a), 0};
const TileColours kClipChip{QColor(0x32, 0xc4, 0xbd), QColor(0x0f, 0x83, 0x8e), 0};

void bracketGlyph(QPainter& p, QPointF c, bool start)
{
    // dir is 1 for the start mark, a '[' left of centre with the triangle pointing right into the
    // clip, and -1 for the end mark, mirrored into a ']' with the triangle pointing left.
    const double dir = start ? 1 : -1;
    const double bx = c.x() - dir * 4.5;
    QPainterPath bracket;
    bracket.moveTo(bx + dir * 3, c.y() - 6);
    bracket.lineTo(bx, c.y() - 6);
    bracket.lineTo(bx, c.y() + 6);
    bracket.lineTo(bx + dir * 3, c.y() + 6);
    // Square caps and mitred joins keep the bracket's corners sharp.
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bracket);
    // The mark: an orange-cored triangle pointing into the clip.
    QPolygonF tri;
    const double tx = c.x() + dir * 0.5;
    // For the start mark the triangle's base sits at c.x - 0.5 and its tip at c.x + 5.5, clear of
    // the bracket's arms, which end at c.x - 1.5.
    tri << QPointF(tx - dir * 1, c.y() - 4.5) << QPointF(tx + dir * 5, c.y())
        << QPointF(tx - dir * 1, c.y() + 4.5);
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kOrange);
    p.drawPolygon(tri);
}

// ---------------------------------------------------------------------------------------------
// Volume pictures: a speaker with 0 (crossed out) to 3 waves

QImage drawSpeaker(int waves)
{
    QImage img = blank(21, 21);
    QPainter p(&img);
    smooth(p);
    QPainterPath speaker;
    // The speaker body: a box from x 2.5 to 5.5 and a cone widening to x 9.5, spanning y 3.5 to
    // 17.5.
    speaker.moveTo(2.5, 7.5);
    speaker.lineTo(5.5, 7.5);
    speaker.lineTo(9.5, 3.5);
    speaker.lineTo(9.5, 17.5);
    speaker.lineTo(5.5, 13.5);
    speaker.lineTo(2.5, 13.5);
    speaker.closeSubpath();
    p.setPen(QPen(kInk.darker(120), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(QRectF(2, 3.5, 8, 14), kBlueLight, kInk));
    p.drawPath(speaker);
    // No waves means muted: a coral cross in place of the arcs, and nothing more.
    if (waves == 0) {
        p.setPen(roundPen(kCoral, 2));
        p.drawLine(QPointF(13, 7.5), QPointF(19, 13.5));
        p.drawLine(QPointF(19, 7.5), QPointF(13, 13.5));
        return img;
    }
    const std::vector<double> all{4.0, 7.0, 10.0};
    // waves must be 0 to 3; it takes the first of the radii 4, 7 and 10, so 2 gives the 4 and 7 px
    // arcs.
    std::vector<double> radii(all.begin(), all.begin() + waves);
    const QColor colours[] = {kBlue, mix(kBlue, kTeal, 0.5), kTeal};
    // Each arc is its own drawWaves call so it can have its own colour, from blue for the inner
    // arc to teal for the outer.
    for (int i = 0; i < waves; ++i)
        drawWaves(p, QPointF(9.5, 10.5), {radii[i]}, roundPen(colours[i], 1.7), 84);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Application picture

QImage drawAppPicture()
{
    QImage img = blank(32, 32);
    QPainter p(&img);
    smooth(p);
    // A rounded 30 x 30 tile with a blue to teal diagonal gradient, a shadow 0.75 px lower and a
    // gloss over its top half.
    const QRectF tile(1, 1, 30, 30);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, QColor(0x1e, 0x5c, 0xb3));
    g.setColorAt(1, QColor(0x15, 0xa7, 0xa8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(tile.translated(0, 0.75), 7, 7);
    p.setBrush(g);
    p.drawRoundedRect(tile, 7, 7);
    const QRectF gloss(1.5, 1.5, 29, 15);
    p.setBrush(vertical(gloss, QColor(255, 255, 255, 64), QColor(255, 255, 255, 0)));
    p.drawRoundedRect(gloss, 6.5, 6.5);

    // The phone stands left of centre, x 6 to 21, so the waves from (20, 16) can reach x 28 with
    // radius 8 and still stay inside the tile.
    const QRectF body(6, 4, 15, 24);
    QRectF screen;
    p.setBrush(QColor(0, 0, 0, 55));
    p.drawPath(phonePath(body.translated(0.5, 0.75), nullptr));
    p.setBrush(Qt::white);
    p.drawPath(phonePath(body, &screen));
    p.setBrush(vertical(screen, QColor(0x1a, 0x4d, 0x8f), QColor(0x0e, 0x2f, 0x5e)));
    p.drawRoundedRect(screen, 0.8, 0.8);
    p.setBrush(QColor(0xff, 0xa8, 0x40));
    p.drawPath(notePath(screen.center() + QPointF(0.2, -0.2), 12.5));
    drawWaves(p, QPointF(20, 16), {4.5, 8.0}, roundPen(Qt::white, 1.9), 80);
    return img;
}

// ---------------------------------------------------------------------------------------------
// The catalogue

struct Picture {
    // name is both the lookup key and the output file name, whose suffix chooses BMP or PNG; w and
    // h are the size main requires the draw result to have.
    QString name;
    int w, h;
    std::function<QImage()> draw;
};

const std::vector<Picture>& catalogue()
{
    // Built once, on the first call, and kept for the program's life, so the pointers find returns
    // stay valid.
    static const std::vector<Picture> all = [] {
        // Thirty pictures in all: the banner, 6 add and remove tiles, 9 banner buttons, 3 convert
        // tiles, 6 chips, 4 speakers and the application picture.
        std::vector<Picture> v;
        v.push_back({"top.bmp", kBannerW, kBannerH, drawBanner});
        const struct { const char* stem; bool add; } files[] = {{"add", true}, {"remove", false}};
        const struct { const char* suffix; State s; } states[] = {
            {"normal", State::Normal}, {"press", State::Press}, {"hover", State::Hover}};
        for (const auto& f : files)
            for (const auto& st : states) {
                // add and s are copied into the lambda because f and st belong to arrays that end
                // with this initializer, while draw runs later.
                const bool add = f.add;
                const State s = st.s;
                v.push_back({QString("%1_%2.bmp").arg(f.stem, st.suffix), 51, 41, [add, s] {
                                 return drawTileButton(51, 41, 7, kBlueTile, s, [add](QPainter& p) {
                                     fileButtonFace(p, add);
                                 });
                             }});
            }
        // These x values match the buttons' places over the banner in windowMockup; a button cut
        // from another x would not line up with the banner behind it.
        const struct { const char* stem; int x; void (*glyph)(QPainter&, QPointF); } banner[] = {
            {"about", 612, infoGlyph}, {"help", 661, helpGlyph}, {"home", 710, homeGlyph}};
        for (const auto& b : banner)
            for (const auto& st : states) {
                const int x = b.x;
                const State s = st.s;
                const auto glyph = b.glyph;
                v.push_back({QString("%1_%2.png").arg(b.stem, st.suffix), kBannerBtnW, kBannerBtnH,
                             [x, s, glyph] { return drawBannerButton(x, s, glyph); }});
            }
        for (const auto& st : states) {
            const State s = st.s;
            v.push_back({QString("startConvert_%1.bmp").arg(st.suffix), 138, 83, [s] {
                             return drawTileButton(138, 83, 12, kOrangeTile, s, convertButtonFace);
                         }});
        }
        v.push_back({"play_normal.png", 24, 24, [] {
                         return drawChip(kTransportChip, [](QPainter& p, QPointF c) {
                             p.drawPath(playTriangle(c + QPointF(0.3, 0), 11));
                         });
                     }});
        v.push_back({"pause_normal.png", 24, 24, [] {
                         return drawChip(kTransportChip, [](QPainter& p, QPointF c) {
                             p.drawRoundedRect(QRectF(c.x() - 4.5, c.y() - 5, 3.5, 10), 0.8, 0.8);
                             p.drawRoundedRect(QRectF(c.x() + 1, c.y() - 5, 3.5, 10), 0.8, 0.8);
                         });
                     }});
        v.push_back({"stop_normal.png", 24, 24, [] {
                         return drawChip(kTransportChip, [](QPainter& p, QPointF c) {
                             p.drawRoundedRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9), 1.2, 1.2);
                         });
                     }});
        v.push_back({"setStart_normal.png", 24, 24, [] {
                         return drawChip(kClipChip,
                                         [](QPainter& p, QPointF c) { bracketGlyph(p, c, true); });
                     }});
        v.push_back({"setEnd_normal.png", 24, 24, [] {
                         return drawChip(kClipChip,
                                         [](QPainter& p, QPointF c) { bracketGlyph(p, c, false); });
                     }});
        v.push_back({"playClip_normal.png", 24, 24, [] {
                         return drawChip(kClipChip, [](QPainter& p, QPointF c) {
                             // The triangle moves 2.5 px left to make room for two arcs, of radius
                             // 4 and 7, from 1.5 px right of centre.
                             p.drawPath(playTriangle(c + QPointF(-2.5, 0), 10));
                             drawWaves(p, c + QPointF(1.5, 0), {4.0, 7.0},
                                       roundPen(Qt::white, 1.5), 80);
                         });
                     }});
        // Index i is the wave count: silent.png gets the cross and loudest.png all three arcs.
        const char* volumes[] = {"silent.png", "loud.png", "louder.png", "loudest.png"};
        for (int i = 0; i < 4; ++i)
            v.push_back({volumes[i], 21, 21, [i] { return drawSpeaker(i); }});
        v.push_back({"riviruva.png", 32, 32, drawAppPicture});
        return v;
    }();
    return all;
}

const Picture* find(const QString& name)
{
    // Names are compared exactly, letter case included; the first catalogue entry with the name
    // wins.
    for (const Picture& pic : catalogue())
        if (name == pic.name)
            return &pic;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Contact sheet: every picture at its size and magnified, then the normal-state pictures placed
// where the main window shows them, with outlines for the other widgets.

QImage windowMockup(const std::vector<std::pair<QString, QImage>>& pics)
{
    // The mockup shows only the pictures in pics, each at its widget's place; the outlines below
    // are drawn after them.
    QImage win = blank(778, 489, kWindow);
    QPainter p(&win);
    // Widget places of the main window's form.
    const struct { const char* name; int x, y; } places[] = {
        {"top.bmp", 0, 0}, {"about_normal.png", 612, 0}, {"help_normal.png", 661, 0},
        {"home_normal.png", 710, 0}, {"add_normal.bmp", 15, 85}, {"remove_normal.bmp", 15, 135},
        {"play_normal.png", 20, 240}, {"stop_normal.png", 60, 240},
        {"setStart_normal.png", 100, 240}, {"setEnd_normal.png", 140, 240},
        {"playClip_normal.png", 180, 240}, {"loud.png", 580, 240},
        {"startConvert_normal.bmp", 623, 390}};
    // Every picture whose name matches a place is drawn there, so a name given twice is drawn
    // twice on the same spot.
    for (const auto& at : places)
        for (const auto& np : pics)
            if (np.first == QLatin1String(at.name))
                p.drawImage(at.x, at.y, np.second);
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    p.setBrush(Qt::white);
    p.drawRect(75, 80, 685, 100);     // file table
    p.setBrush(Qt::NoBrush);
    p.drawRect(18, 222, 740, 6);      // position slider groove
    p.drawRect(670, 248, 88, 4);      // volume slider groove
    p.drawRect(21, 273, 739, 90);     // output folder group
    p.drawRect(21, 373, 584, 100);    // output format group
    return win;
}

bool writeSheet(const QString& path, const std::vector<std::pair<QString, QImage>>& pics)
{
    // zoom is the magnification, pad the gap, label the caption strip above each picture and width
    // the sheet's fixed width.
    const int zoom = 3, pad = 14, label = 16, width = 1100;
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    auto caption = [](const std::pair<QString, QImage>& np) {
        return QString("%1  %2x%3").arg(np.first).arg(np.second.width()).arg(np.second.height());
    };
    // A picture is magnified when three times its width fits in half the sheet: the 51 px tiles
    // (153) and 138 px convert tiles (414) are, the 784 px banner is not.
    auto magnified = [&](const QImage& img) { return img.width() * zoom <= width / 2; };

    // A first pass lays out the cells and records each one's top left corner; the second pass
    // draws into them once the total height is known.
    std::vector<QPoint> cells;
    int x = pad, y = pad, rowH = 0;
    for (const auto& np : pics) {
        const QImage& img = np.second;
        const int big = magnified(img) ? zoom : 1;
        // A cell is wide enough for the picture, its magnified copy and a gap, or for its caption
        // if that is wider.
        const int cw = std::max(img.width() + (big > 1 ? img.width() * big + pad : 0),
                                metrics.horizontalAdvance(caption(np)));
        const int ch = img.height() * big + label;
        // Wrap to a new row when the cell would pass the right margin, unless it already starts
        // the row, so a picture wider than the sheet still gets a row of its own.
        if (x + cw > width - pad && x > pad) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        cells.emplace_back(x, y);
        x += cw + 2 * pad;
        // rowH keeps the tallest cell of the current row; with that row's y it gives the bottom of
        // the grid.
        rowH = std::max(rowH, ch);
    }
    const QImage win = windowMockup(pics);
    // The mockup goes two gaps below the last row, under its own caption strip.
    const int mockY = y + rowH + 2 * pad;
    QImage sheet = blank(width, mockY + label + win.height() + pad, kWindow);
    QPainter p(&sheet);
    p.setFont(font);
    p.setPen(QColor(0x40, 0x40, 0x40));
    for (size_t i = 0; i < pics.size(); ++i) {
        const QImage& img = pics[i].second;
        const QPoint c = cells[i];
        // Captions sit on a baseline 11 px into the 16 px label strip, the picture right below it.
        p.drawText(c.x(), c.y() + 11, caption(pics[i]));
        p.drawImage(c.x(), c.y() + label, img);
        if (magnified(img))
            p.drawImage(QRect(c.x() + img.width() + pad, c.y() + label, img.width() * zoom,
                              img.height() * zoom),
                        img);
    }
    p.drawText(pad, mockY + 11, "the normal-state pictures at their places in the main window");
    p.drawImage(pad, mockY + label, win);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(pad - 1, mockY + label - 1, win.width() + 1, win.height() + 1);
    // Painting is ended before the sheet is saved.
    p.end();
    return sheet.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication must exist before QFont and QFontMetrics in writeSheet can be used.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program name.
    args.removeFirst();
    QString sheetPath;
    // --sheet and its file name may stand anywhere; both are removed before the rest is read as
    // the folder and the names.
    const int sheetAt = args.indexOf("--sheet");
    if (sheetAt >= 0) {
        if (sheetAt + 1 >= args.size()) {
            std::fprintf(stderr, "jximagegen: --sheet needs a file name\n");
            return 1;
        }
        sheetPath = args.at(sheetAt + 1);
        args.removeAt(sheetAt + 1);
        args.removeAt(sheetAt);
    }
    // At least the folder and one name must remain.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: jximagegen <out-folder> <name>... [--sheet <file.png>]\n");
        return 1;
    }
    const QDir out(args.takeFirst());
    // mkpath also succeeds when the folder already exists, and makes any missing parents.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "jximagegen: cannot make folder %s\n", qPrintable(out.path()));
        return 1;
    }

    std::vector<std::pair<QString, QImage>> made;
    // Pictures are drawn and written one at a time in argument order; the first unknown name,
    // wrong size or failed write stops the run, leaving earlier files in place.
    for (const QString& name : args) {
        const Picture* pic = find(name);
        if (!pic) {
            std::fprintf(stderr, "jximagegen: no picture is called %s\n", qPrintable(name));
            return 1;
        }
        QImage img = pic->draw();
        // Any change to a drawing that alters its size fails here until the catalogue's w and h
        // agree.
        if (img.width() != pic->w || img.height() != pic->h) {
            std::fprintf(stderr, "jximagegen: %s came out %dx%d\n", qPrintable(name), img.width(),
                         img.height());
            return 1;
        }
        const bool bmp = name.endsWith(".bmp", Qt::CaseInsensitive);
        // BMP has no alpha: those pictures are drawn opaque and written as plain RGB.
        const QImage toSave =
            img.convertToFormat(bmp ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        if (!toSave.save(out.filePath(name), bmp ? "BMP" : "PNG")) {
            std::fprintf(stderr, "jximagegen: cannot write %s\n", qPrintable(out.filePath(name)));
            return 1;
        }
        // The sheet gets the picture as drawn, not its BMP conversion.
        made.emplace_back(name, img);
    }
    // The sheet is written only after every picture has been.
    if (!sheetPath.isEmpty() && !writeSheet(sheetPath, made)) {
        std::fprintf(stderr, "jximagegen: cannot write %s\n", qPrintable(sheetPath));
        return 1;
    }
    return 0;
}
