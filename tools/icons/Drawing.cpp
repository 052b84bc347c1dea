/*
 * Draws a fixed set of named pictures, and separately an application icon, with QPainter and hands
 * them back as transparent images. Small helpers build paths and either stroke or fill them; the
 * drawing functions combine these in point coordinates, and a table pairs names and sizes with
 * those functions. Rendering makes an empty image, scales the painter from points to pixels and
 * calls the picture's function on it. Faces come from one parameterised figure that guidance
 * pictures, cards and portraits share. Shapes are painted back to front, so the order of calls
 * decides what covers what, and the painter carries transform, pen and brush between steps.
 */
#include "Drawing.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace icons {

namespace {

constexpr double pi = std::numbers::pi;

// The application's two gradient colours (the generate buttons and the button gradient).
const QColor gradientStart(204, 0, 255);
// These colours, and the skin tones and card faces further down, are built at start-up in the
// order they appear, so a constant made from others has to stay below them.
const QColor gradientEnd(0, 97, 255);

// Round caps reach half the width past the end points: a 1.8 wide line that starts at y = 3 shows
// ink from y = 2.1. Coordinates near a picture's edge have to leave that much room.
QPen stroke(double width = 1.8, QColor color = Qt::white) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Joins the points in the order given. With `closed` the last point is linked back to the first
// with a proper join instead of two loose caps; an empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    bool first = true;
    for (const auto& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

// Sets both pen and brush itself, so the result doesn't depend on what was drawn before. The pen
// stays on the painter afterwards, which is why code that calls drawPath directly sets its own
// first.
void outline(QPainter& p, const QPainterPath& path, double width = 1.8, QColor color = Qt::white) {
    p.setPen(stroke(width, color));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Without a pen the shape ends exactly on its path, whereas an outlined one grows by half the
// stroke width on each side.
void fill(QPainter& p, const QPainterPath& path, const QBrush& brush) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath roundedRect(QRectF rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Whatever is drawn inside `draw` punches a hole in what is there already.
template <class Draw> void cutOut(QPainter& p, Draw draw) {
    // Clear mode erases wherever the shape covers, whatever its colour, so the white or black
    // passed inside `draw` has no effect. It needs an image with an alpha channel, and the save
    // and restore pair keeps later drawing from erasing too.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    draw();
    p.restore();
}

// Two wings behind `tip`, for a line that arrives there going in `direction` (degrees, y down).
void arrowHead(QPainter& p, QPointF tip, double direction, double length = 3.6, double width = 1.8) {
    // Turns the direction round to point back along the line, then spreads the wings 0.75 radians
    // (about 43°) to either side. For tip (12, 3), direction −90 and length 4, `back` is 90° and
    // the wings end near (9.27, 5.93) and (14.73, 5.93), below an arrow that points up.
    const double back = (direction + 180) * pi / 180;
    QPointF left(tip.x() + length * std::cos(back + 0.75), tip.y() + length * std::sin(back + 0.75));
    QPointF right(tip.x() + length * std::cos(back - 0.75), tip.y() + length * std::sin(back - 0.75));
    outline(p, polyline({left, tip, right}), width);
}

// A four-pointed sparkle, the sign of AI throughout the app.
QPainterPath sparkle(QPointF centre, double radius) {
    // The control points lie close to the centre, which pulls the four sides inwards. With radius
    // 10 the waist is 2.2 and a side passes its diagonal at 3.6 from the centre on both axes,
    // where a straight edge would pass at 5. A larger factor makes the sparkle fatter.
    const double waist = radius * 0.22;
    QPainterPath path;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    return path;
}

// The two ends are in the painter's current coordinates, not fractions of the shape, so callers
// pass the shape's own left and right edge. Outside that span the end colours simply continue.
QLinearGradient horizontalGradient(double x0, double x1) {
    QLinearGradient gradient(x0, 0, x1, 0);
    gradient.setColorAt(0, gradientStart);
    gradient.setColorAt(1, gradientEnd);
    return gradient;
}

// ---- Line icons, 24 × 24 points ------------------------------------------------------------

void star(QPainter& p) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36° apart, starting straight up, alternate between the outer radius (even i)
        // and the inner one (odd i).
        const double angle = (-90 + i * 36) * pi / 180;
        const double radius = i % 2 ? 4.2 : 9.4;
        // The centre sits at 12.8 because a five-pointed star reaches further up than down: its
        // tip is at 3.4 and its feet at about 20.4, which leaves it nearly centred in 24 points.
        const QPointF point(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    outline(p, path);
}

void share(QPainter& p) {
    // The box is left open between x = 9 and x = 15 so that the arrow's shaft at x = 12 can pass
    // through its top.
    outline(p, polyline({{9, 9.5}, {6, 9.5}, {6, 21}, {18, 21}, {18, 9.5}, {15, 9.5}}));
    outline(p, polyline({{12, 3}, {12, 14.5}}));
    arrowHead(p, {12, 3}, -90, 4);
}

void envelope(QPainter& p) {
    outline(p, roundedRect({3, 5.5, 18, 13}, 2.5));
    outline(p, polyline({{4, 7.5}, {12, 13}, {20, 7.5}}));
}

void shield(QPainter& p) {
    QPainterPath path;
    path.moveTo(12, 2.5);
    path.lineTo(19.5, 5.5);
    path.lineTo(19.5, 11);
    path.cubicTo(19.5, 16, 16, 19.5, 12, 21.5);
    path.cubicTo(8, 19.5, 4.5, 16, 4.5, 11);
    path.lineTo(4.5, 5.5);
    path.closeSubpath();
    outline(p, path);
    outline(p, polyline({{8.6, 12}, {11, 14.4}, {15.4, 9.6}}));
}

void document(QPainter& p) {
    outline(p, polyline({{6, 2.5}, {14, 2.5}, {19, 7.5}, {19, 21.5}, {6, 21.5}}, true));
    outline(p, polyline({{14, 2.5}, {14, 7.5}, {19, 7.5}}));
    outline(p, polyline({{9, 11.5}, {16, 11.5}}), 1.5);
    outline(p, polyline({{9, 15}, {16, 15}}), 1.5);
    outline(p, polyline({{9, 18.5}, {13.5, 18.5}}), 1.5);
}

void download(QPainter& p) {
    outline(p, polyline({{12, 3}, {12, 15}}));
    arrowHead(p, {12, 15}, 90, 4.5);
    outline(p, polyline({{4, 15.5}, {4, 20.5}, {20, 20.5}, {20, 15.5}}));
}

void copy(QPainter& p) {
    outline(p, roundedRect({8.5, 3, 11.5, 13.5}, 2.5));
    // Erases the part of the rear sheet that the front one will cover, plus a margin: the hole is
    // 1.2 larger than the front rectangle on each side. The front stroke takes 0.9 of that,
    // leaving a 0.3 gap between the sheets. This has to come after the rear sheet and before the
    // front one.
    cutOut(p, [&] { fill(p, roundedRect({2.8, 6.8, 13.9, 15.9}, 3.5), Qt::black); });
    outline(p, roundedRect({4, 8, 11.5, 13.5}, 2.5));
}

void trash(QPainter& p) {
    outline(p, polyline({{4, 6.5}, {20, 6.5}}));
    outline(p, polyline({{9.5, 6.5}, {9.5, 3.8}, {14.5, 3.8}, {14.5, 6.5}}));
    outline(p, polyline({{6, 6.5}, {7.1, 20.5}, {16.9, 20.5}, {18, 6.5}}));
    outline(p, polyline({{10, 10}, {10, 17}}), 1.5);
    outline(p, polyline({{14, 10}, {14, 17}}), 1.5);
}

void checkedCircle(QPainter& p) {
    fill(p, circle({12, 12}, 10), Qt::white);
    // The tick is a hole in the disc, so it takes on whatever colour lies behind the icon.
    cutOut(p, [&] { outline(p, polyline({{7.4, 12.3}, {10.6, 15.4}, {16.6, 9.2}}), 2.3); });
}

void emptyCircle(QPainter& p) {
    outline(p, circle({12, 12}, 9.5), 1.6, QColor(255, 255, 255, 150));
}

void back(QPainter& p) {
    outline(p, polyline({{15, 4.5}, {7.5, 12}, {15, 19.5}}), 2.2);
}

void chevronRight(QPainter& p) {
    outline(p, polyline({{9.5, 5.5}, {16, 12}, {9.5, 18.5}}), 2);
}

void closeCross(QPainter& p) {
    outline(p, polyline({{6, 6}, {18, 18}}), 2.2);
    outline(p, polyline({{18, 6}, {6, 18}}), 2.2);
}

void gear(QPainter& p) {
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        // The teeth are 45° (0.785 radians) apart. Each takes four corners: root, tip, tip, root,
        // with the tip narrower (±0.19) than the root (±0.36). Roots of neighbouring teeth are
        // then about 0.065 radians apart, which forms the short valley; a root half-angle above
        // 0.39 would make them overlap.
        const double a = i * 2 * pi / teeth;
        const QPointF points[] = {
            {12 + 7.3 * std::cos(a - 0.36), 12 + 7.3 * std::sin(a - 0.36)},
            {12 + 10 * std::cos(a - 0.19), 12 + 10 * std::sin(a - 0.19)},
            {12 + 10 * std::cos(a + 0.19), 12 + 10 * std::sin(a + 0.19)},
            {12 + 7.3 * std::cos(a + 0.36), 12 + 7.3 * std::sin(a + 0.36)},
        };
        for (std::size_t k = 0; k < 4; ++k) {
            // Just the very first corner starts the path; the others continue it, so the eight
            // teeth form one closed outline.
            if (i == 0 && k == 0)
                path.moveTo(points[k]);
            else
                path.lineTo(points[k]);
        }
    }
    path.closeSubpath();
    outline(p, path, 1.6);
    outline(p, circle({12, 12}, 3.2), 1.6);
}

void dice(QPainter& p) {
    outline(p, roundedRect({3.5, 3.5, 17, 17}, 4));
    for (QPointF pip :
         {QPointF(8.2, 8.2), QPointF(15.8, 8.2), QPointF(12, 12), QPointF(8.2, 15.8), QPointF(15.8, 15.8)})
        fill(p, circle(pip, 1.45), Qt::white);
}

void clearField(QPainter& p) {
    fill(p, circle({12, 12}, 9.5), QColor(255, 255, 255, 220));
    // Both strokes are cut inside one call, since erasing the same crossing twice changes nothing.
    cutOut(p, [&] {
        outline(p, polyline({{8.6, 8.6}, {15.4, 15.4}}), 2);
        outline(p, polyline({{15.4, 8.6}, {8.6, 15.4}}), 2);
    });
}

void ellipsis(QPainter& p) {
    for (double x : {5.5, 12.0, 18.5})
        fill(p, circle({x, 12}, 2), Qt::white);
}

void recreate(QPainter& p) {
    const QRectF ring(4.5, 4.5, 15, 15);
    QPainterPath first;
    // arcMoveTo puts the pen on the ring first; without it arcTo would add a straight line from
    // the path's origin to the start of the arc. The two arcs cover 35° to 180° and 215° to 360°,
    // leaving a 35° gap ahead of each arrow head.
    first.arcMoveTo(ring, 35);
    first.arcTo(ring, 35, 145);
    outline(p, first);
    QPainterPath second;
    second.arcMoveTo(ring, 215);
    second.arcTo(ring, 215, 145);
    outline(p, second);
    // Qt's arcs run anticlockwise on screen, so at 180° the line travels down, at 0° up.
    arrowHead(p, {4.5, 12}, 90);
    arrowHead(p, {19.5, 12}, -90);
}

void thumb(QPainter& p) {
    outline(p, roundedRect({2.5, 10, 4, 10.5}, 1));
    QPainterPath hand;
    // The hand is left open on its left side: it starts and ends at x = 6.5, on the right edge of
    // the cuff, which closes the shape.
    hand.moveTo(6.5, 10);
    hand.lineTo(10.2, 3.6);
    hand.cubicTo(11.2, 2.2, 13.9, 2.8, 13.6, 5);
    hand.lineTo(13, 8.8);
    hand.lineTo(18.6, 8.8);
    hand.cubicTo(20.1, 8.8, 21.1, 10.2, 20.8, 11.6);
    hand.lineTo(19.4, 18.6);
    hand.cubicTo(19.1, 19.8, 18.1, 20.5, 16.9, 20.5);
    hand.lineTo(6.5, 20.5);
    outline(p, hand);
}

void thumbDown(QPainter& p) {
    // Together these map y to 24 − y, so the top of the thumb at 3.6 lands at 20.4. The
    // translation must come first, or the mirrored hand would fall above the image. The flip isn't
    // undone, so anything drawn after it would be upside down as well.
    p.translate(0, 24);
    p.scale(1, -1);
    thumb(p);
}

void bell(QPainter& p) {
    QPainterPath body;
    body.moveTo(6, 17);
    body.lineTo(6, 11);
    body.cubicTo(6, 7.5, 8.7, 5, 12, 5);
    body.cubicTo(15.3, 5, 18, 7.5, 18, 11);
    body.lineTo(18, 17);
    body.lineTo(19.8, 18.6);
    body.lineTo(4.2, 18.6);
    body.closeSubpath();
    outline(p, body);
    outline(p, polyline({{12, 3}, {12, 5}}));
    outline(p, polyline({{10, 21}, {14, 21}}));
}

// ---- Coloured markers -------------------------------------------------------------------------

void goodBadge(QPainter& p) {
    fill(p, circle({12, 12}, 11), QColor(52, 199, 89));
    outline(p, polyline({{7, 12.4}, {10.5, 15.8}, {17, 8.8}}), 2.4);
}

void badBadge(QPainter& p) {
    fill(p, circle({12, 12}, 11), QColor(255, 69, 58));
    outline(p, polyline({{8, 8}, {16, 16}}), 2.4);
    outline(p, polyline({{16, 8}, {8, 16}}), 2.4);
}

void attention(QPainter& p) {
    fill(p, circle({12, 12}, 10), QColor(255, 179, 64));
    outline(p, polyline({{12, 6.8}, {12, 13.2}}), 2.4, QColor(28, 28, 30));
    fill(p, circle({12, 17}, 1.4), QColor(28, 28, 30));
}

// ---- Tab bar, 28 × 28 points -------------------------------------------------------------------

void tabArt(QPainter& p) {
    // Centres a design made for 24 points in the 28-point tab picture, with 2 points to spare on
    // each side; the other tab icons do the same.
    p.translate(2, 2);
    QPainterPath palette;
    palette.addEllipse(QRectF(2.5, 3.5, 19, 17));
    QPainterPath thumbHole;
    thumbHole.addEllipse(QPointF(16.5, 15.8), 2.4, 2.4);
    // The hole lies wholly inside the palette, so subtracting it leaves two separate loops and one
    // call strokes both.
    outline(p, palette.subtracted(thumbHole));
    for (QPointF dot : {QPointF(7.5, 9.5), QPointF(11.8, 7.4), QPointF(16.2, 9.3), QPointF(7.3, 14.2)})
        fill(p, circle(dot, 1.5), Qt::white);
}

void tabVideo(QPainter& p) {
    p.translate(2, 2);
    outline(p, roundedRect({2.5, 5, 19, 14}, 3.5));
    fill(p, polyline({{10, 9}, {10, 15}, {15.2, 12}}, true), Qt::white);
}

void tabMyArts(QPainter& p) {
    p.translate(2, 2);
    outline(p, roundedRect({2.5, 4, 19, 16}, 3.5));
    outline(p, polyline({{5, 17}, {9.8, 11.6}, {13.3, 15}, {15.8, 12.6}, {19.2, 16.2}}), 1.6);
    fill(p, circle({15.6, 8.6}, 1.7), Qt::white);
}

void tabRealistic(QPainter& p) {
    p.translate(2, 2);
    outline(p, circle({10.5, 8.6}, 3.9));
    QPainterPath shoulders;
    shoulders.moveTo(3.5, 20.5);
    shoulders.cubicTo(3.5, 15.8, 6.7, 13.9, 10.5, 13.9);
    shoulders.cubicTo(14.3, 13.9, 17.5, 15.8, 17.5, 20.5);
    outline(p, shoulders);
    fill(p, sparkle({19.6, 5.2}, 3.6), Qt::white);
}

// ---- Button backgrounds and artwork ------------------------------------------------------------

void generateButton(QPainter& p) {
    // The rectangle fills the picture's whole 343 × 56 size, so these numbers and the entry in
    // `pictures()` must change together.
    fill(p, roundedRect({0, 0, 343, 56}, 20), horizontalGradient(0, 343));
}

void addPhotoSlot(QPainter& p) {
    fill(p, roundedRect({1, 1, 108, 108}, 14), QColor(28, 28, 30));
    QPen dashes = stroke(1.5, QColor(255, 255, 255, 80));
    // Dash lengths count in pen widths: at 1.5 wide they are 6 points on and 4.5 off, and the
    // round caps then lengthen each dash by 1.5 at the cost of the gap.
    dashes.setDashPattern({4, 3});
    p.setPen(dashes);
    p.setBrush(Qt::NoBrush);
    // Drawn directly because `outline` would replace the dashed pen. The inset of 1.75 puts the
    // outer edge of the 1.5 wide stroke at 1, level with the filled tile beneath.
    p.drawRoundedRect(QRectF(1.75, 1.75, 106.5, 106.5), 13.5, 13.5);
    fill(p, circle({55, 55}, 17), horizontalGradient(38, 72));
    outline(p, polyline({{48, 55}, {62, 55}}), 2.6);
    outline(p, polyline({{55, 48}, {55, 62}}), 2.6);
}

void creatingLoader(QPainter& p) {
    const QPointF centre(60, 60);
    outline(p, circle(centre, 50), 8, QColor(255, 255, 255, 30));
    QConicalGradient sweep(centre, 90);
    sweep.setColorAt(0.0, gradientStart);
    // The arc covers 270° of 360°, so the end colour is reached at 0.75, just where the arc stops.
    // Both the gradient and the arc start at 90° (the top) and run anticlockwise; changing one
    // angle means changing the other.
    sweep.setColorAt(0.75, gradientEnd);
    sweep.setColorAt(1.0, gradientEnd);
    QPainterPath arc;
    const QRectF ring(10, 10, 100, 100);
    arc.arcMoveTo(ring, 90);
    arc.arcTo(ring, 90, 270);
    p.setPen(QPen(QBrush(sweep), 8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    fill(p, sparkle(centre, 18), horizontalGradient(42, 78));
    fill(p, sparkle({77, 42}, 7), Qt::white);
}

// ---- Illustrated faces -------------------------------------------------------------------------

enum class Hair { shortCut, longStraight, bun, curly, bald };
// The mouth also affects the eyes: `laugh` narrows them when they aren't behind sunglasses.
enum class Mouth { smile, laugh, neutral };

// Filled in by position throughout, so a new field belongs at the end, or the existing lists would
// assign their values to the wrong members.
struct Face {
    // Read by `faceBackground` alone; a face passed straight to `faceFigure` can leave both empty.
    QColor backgroundTop, backgroundBottom;
    // Ears, neck and nose take darker shades of the skin, and the eyebrows a darker shade of the
    // hair, so these few colours settle the whole palette.
    QColor skin, hair, shirt;
    Hair hairStyle = Hair::shortCut;
    Mouth mouth = Mouth::smile;
    double turn = 0; // −1 looks to the picture's left, 1 to its right
    double tilt = 0; // degrees
    bool sunglasses = false;
};

QColor darker(const QColor& color, int factor = 125) {
    // Qt reads the factor as a percentage and divides the brightness by it: 112 gives brightness /
    // 1.12, and 200 would halve it.
    return color.darker(factor);
}

// Kept apart from the figure so that one backdrop can serve several people or an animal. It paints
// the full 100 × 130 rectangle and so has to come first.
void faceBackground(QPainter& p, const Face& face) {
    QLinearGradient sky(0, 0, 0, 130);
    sky.setColorAt(0, face.backgroundTop);
    sky.setColorAt(1, face.backgroundBottom);
    p.fillRect(QRectF(0, 0, 100, 130), sky);
    // Soft light behind the head, so the face stands out from any background.
    QRadialGradient glow(QPointF(50, 55), 45);
    glow.setColorAt(0, QColor(255, 255, 255, 50));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, 100, 130), glow);
}

// A head and shoulders in a 100 × 130 frame.
void faceFigure(QPainter& p, const Face& face) {
    // A turn moves features by different amounts to suggest depth. For turn 0.8 the shift is 4:
    // the head's centre moves to 51.6 and the middle of the eyes to 56.4, while the shoulders stay
    // at 50.
    const double shift = face.turn * 5;
    // Long hair falls behind the shoulders.
    if (face.hairStyle == Hair::longStraight) {
        QPainterPath mane;
        mane.moveTo(27 + shift, 50);
        mane.cubicTo(22 + shift, 78, 22, 100, 26, 108);
        mane.lineTo(74, 108);
        mane.cubicTo(78, 100, 78 + shift, 78, 73 + shift, 50);
        mane.closeSubpath();
        fill(p, mane, face.hair);
    }
    QPainterPath torso;
    // The shoulders run one unit past the frame's lower edge at 130, so no strip of background
    // shows beneath them.
    torso.moveTo(8, 131);
    torso.cubicTo(10, 106, 30, 97, 50, 97);
    torso.cubicTo(70, 97, 90, 106, 92, 131);
    torso.closeSubpath();
    fill(p, torso, face.shirt);
    // The neck goes over the shirt and under the head: it spans y = 76 to 101, with its upper end
    // hidden by the skull, which reaches down to 82.5.
    fill(p, roundedRect({42, 76, 16, 25}, 6), darker(face.skin, 112));

    p.save();
    // Tilts the head about a point at the neck, (50, 72). Positive degrees turn clockwise on
    // screen. The long hair, torso and neck are already painted and so stay upright.
    p.translate(50, 72);
    p.rotate(face.tilt);
    p.translate(-50, -72);
    const QPointF head(50 + shift * 0.4, 56);
    // A strongly turned head gets no ears: turn 0.8 leaves them out, 0.4 keeps them. They come
    // before the skull, which covers their inner halves.
    if (std::abs(face.turn) < 0.6) {
        fill(p, circle({head.x() - 21.5, head.y() + 3}, 4.2), darker(face.skin, 108));
        fill(p, circle({head.x() + 21.5, head.y() + 3}, 4.2), darker(face.skin, 108));
    }
    QPainterPath skull;
    skull.addEllipse(head, 21.5, 26.5);
    fill(p, skull, face.skin);

    // Hair over the head.
    QPainterPath top;
    // The hair shapes are given relative to `head`, so they follow the turn. The path styles go
    // over the crown from the left temple to the right one, then come back along the hairline,
    // leaving the face free.
    switch (face.hairStyle) {
    case Hair::shortCut:
        top.moveTo(head.x() - 22, head.y() - 2);
        top.cubicTo(head.x() - 25, head.y() - 28, head.x() - 8, head.y() - 33, head.x() + 2, head.y() - 31);
        top.cubicTo(head.x() + 16, head.y() - 30, head.x() + 25, head.y() - 22, head.x() + 22, head.y() - 2);
        top.cubicTo(head.x() + 18, head.y() - 16, head.x() + 4, head.y() - 17, head.x() - 6, head.y() - 19);
        top.cubicTo(head.x() - 12, head.y() - 14, head.x() - 18, head.y() - 12, head.x() - 22, head.y() - 2);
        fill(p, top, face.hair);
        break;
    case Hair::longStraight:
        top.moveTo(head.x() - 23, head.y() + 10);
        top.cubicTo(head.x() - 27, head.y() - 44, head.x() + 27, head.y() - 44, head.x() + 23, head.y() + 10);
        top.cubicTo(head.x() + 19, head.y() - 8, head.x() + 8, head.y() - 14, head.x() - 2, head.y() - 16);
        top.cubicTo(head.x() - 10, head.y() - 10, head.x() - 19, head.y() - 6, head.x() - 23, head.y() + 10);
        fill(p, top, face.hair);
        break;
    case Hair::bun:
        fill(p, circle({head.x() + 2, head.y() - 33}, 9), face.hair);
        top.moveTo(head.x() - 22, head.y() - 1);
        top.cubicTo(head.x() - 24, head.y() - 40, head.x() + 24, head.y() - 40, head.x() + 22, head.y() - 1);
        top.cubicTo(head.x() + 14, head.y() - 18, head.x() - 14, head.y() - 18, head.x() - 22, head.y() - 1);
        fill(p, top, face.hair);
        break;
    case Hair::curly:
        for (int i = 0; i < 9; ++i) {
            // Nine overlapping curls run from the left side (180°) over the top to the right
            // (360°) in steps of 22.5°; i = 4 is the topmost, 30 above the head's centre. The
            // larger circle after the loop covers the skin left between them.
            const double a = pi + i * pi / 8;
            fill(p, circle({head.x() + 21 * std::cos(a), head.y() - 6 + 24 * std::sin(a)}, 7.5), face.hair);
        }
        fill(p, circle({head.x(), head.y() - 24}, 12), face.hair);
        break;
    case Hair::bald:
        break;
    }

    // Eyes, nose, cheeks and mouth are all placed from this x, so the features move together and
    // further than the head does: 6 units more for a full turn.
    const double eyes = head.x() + face.turn * 6;
    const double eyeY = head.y() + 1;
    const QColor ink(43, 29, 20);
    if (face.sunglasses) {
        // Each lens is 14 wide and starts 3 from the middle; the bridge spans that gap of 6.
        fill(p, roundedRect({eyes - 17, eyeY - 5, 14, 10}, 4), QColor(20, 20, 24));
        fill(p, roundedRect({eyes + 3, eyeY - 5, 14, 10}, 4), QColor(20, 20, 24));
        outline(p, polyline({{eyes - 3, eyeY - 2}, {eyes + 3, eyeY - 2}}), 1.4, QColor(20, 20, 24));
        fill(p, roundedRect({eyes - 14, eyeY - 3.5, 4, 2}, 1), QColor(255, 255, 255, 110));
        fill(p, roundedRect({eyes + 6, eyeY - 3.5, 4, 2}, 1), QColor(255, 255, 255, 110));
    } else {
        for (double side : {-1.0, 1.0}) {
            QPainterPath eye;
            // `side` mirrors the eye to 9 units left and right. A laugh lowers the eye's vertical
            // radius from 3 to 1.6, so it looks squeezed.
            eye.addEllipse(QPointF(eyes + side * 9, eyeY), 2.5, face.mouth == Mouth::laugh ? 1.6 : 3);
            fill(p, eye, ink);
            outline(p, polyline({{eyes + side * 9 - 4, eyeY - 7}, {eyes + side * 9 + 4, eyeY - 7.6}}), 1.6,
                    darker(face.hair, 110));
        }
    }
    outline(p, polyline({{eyes, eyeY + 3}, {eyes - 2.2, eyeY + 10}, {eyes + 1, eyeY + 10.6}}), 1.3,
            darker(face.skin, 135));
    fill(p, circle({eyes - 12, eyeY + 11}, 3.4), QColor(255, 120, 120, 45));
    fill(p, circle({eyes + 12, eyeY + 11}, 3.4), QColor(255, 120, 120, 45));
    const double mouthY = eyeY + 17;
    QPainterPath mouth;
    switch (face.mouth) {
    case Mouth::smile:
        mouth.moveTo(eyes - 7, mouthY);
        // A quadratic curve reaches half way to its control point, so a control 6 lower makes the
        // smile sag by 3. The neutral mouth uses the same trick with a sag of 0.6.
        mouth.quadTo(eyes, mouthY + 6, eyes + 7, mouthY);
        outline(p, mouth, 1.8, QColor(150, 60, 60));
        break;
    case Mouth::laugh:
        mouth.moveTo(eyes - 8, mouthY - 1);
        mouth.quadTo(eyes, mouthY - 2, eyes + 8, mouthY - 1);
        // The second curve returns to the starting corner, giving a closed shape that can be
        // filled. The teeth go on afterwards, over its upper edge.
        mouth.quadTo(eyes, mouthY + 11, eyes - 8, mouthY - 1);
        fill(p, mouth, QColor(120, 30, 40));
        fill(p, roundedRect({eyes - 6, mouthY - 1.2, 12, 3}, 1.2), Qt::white);
        break;
    case Mouth::neutral:
        mouth.moveTo(eyes - 5.5, mouthY + 1);
        mouth.quadTo(eyes, mouthY + 2.2, eyes + 5.5, mouthY + 1);
        outline(p, mouth, 1.8, QColor(150, 60, 60));
        break;
    }
    p.restore();
}

void portrait(QPainter& p, const Face& face) {
    faceBackground(p, face);
    faceFigure(p, face);
}

// Guidance pictures are 114 × 150 points; faces are drawn in a 100 × 130 frame and scaled.
void inGuidanceFrame(QPainter& p) {
    // Changes the painter for good, so it has to be called once and before any drawing. The
    // factors, 1.14 and about 1.154, are close enough that faces hardly stretch.
    p.scale(114.0 / 100.0, 150.0 / 130.0);
}

const QColor skinLight(247, 208, 178), skinMedium(214, 160, 118), skinDark(141, 94, 62),
    skinOlive(232, 184, 140);

void goodSmile(QPainter& p) {
    inGuidanceFrame(p);
    portrait(p, {QColor(255, 183, 130), QColor(236, 99, 124), skinLight, QColor(92, 58, 33),
                 QColor(58, 90, 160), Hair::longStraight, Mouth::smile, 0, 0, false});
}

void goodTilt(QPainter& p) {
    inGuidanceFrame(p);
    portrait(p, {QColor(122, 196, 255), QColor(40, 92, 190), skinMedium, QColor(30, 24, 22),
                 QColor(240, 240, 240), Hair::shortCut, Mouth::neutral, 0, -8, false});
}

void goodAngle(QPainter& p) {
    inGuidanceFrame(p);
    portrait(p, {QColor(170, 225, 160), QColor(48, 130, 90), skinDark, QColor(20, 16, 14),
                 QColor(230, 120, 60), Hair::curly, Mouth::smile, 0.8, 0, false});
}

void goodLaugh(QPainter& p) {
    inGuidanceFrame(p);
    portrait(p, {QColor(205, 160, 255), QColor(100, 56, 190), skinOlive, QColor(150, 80, 40),
                 QColor(40, 40, 48), Hair::bun, Mouth::laugh, -0.4, 5, false});
}

void badGroup(QPainter& p) {
    inGuidanceFrame(p);
    // The empty colours are never read here, as the backdrop uses just the first two; the people
    // below leave out those two in turn.
    faceBackground(p, {QColor(250, 220, 150), QColor(210, 140, 70), {}, {}, {}});
    const Face people[] = {
        {{},
         {},
         skinMedium,
         QColor(40, 30, 25),
         QColor(200, 70, 70),
         Hair::shortCut,
         Mouth::smile,
         0.3,
         4,
         false},
        {{},
         {},
         skinLight,
         QColor(220, 180, 90),
         QColor(70, 120, 200),
         Hair::longStraight,
         Mouth::laugh,
         0,
         0,
         false},
        {{},
         {},
         skinDark,
         QColor(20, 16, 14),
         QColor(60, 160, 110),
         Hair::curly,
         Mouth::smile,
         -0.3,
         -4,
         false},
    };
    // One offset for each entry of `people`, in the same order. At scale 0.6 a figure's middle
    // lies 30 to the right of its offset, so the heads stand around x = 20, 82 and 51. The last is
    // painted in front of the other two.
    const QPointF places[] = {{-10, 54}, {52, 52}, {21, 60}};
    for (int i : {0, 1, 2}) {
        // Saving and restoring around each person keeps the offsets and the 0.6 scale from adding
        // up.
        p.save();
        p.translate(places[i]);
        p.scale(0.6, 0.6);
        faceFigure(p, people[i]);
        p.restore();
    }
}

void badFarAway(QPainter& p) {
    inGuidanceFrame(p);
    // The gradient ends at y = 80, roughly where the hills begin; below that its last colour
    // continues.
    QLinearGradient sky(0, 0, 0, 80);
    sky.setColorAt(0, QColor(110, 180, 250));
    sky.setColorAt(1, QColor(200, 230, 255));
    p.fillRect(QRectF(0, 0, 100, 130), sky);
    fill(p, circle({76, 24}, 9), QColor(255, 220, 110));
    QPainterPath far;
    far.moveTo(0, 78);
    far.cubicTo(25, 52, 45, 60, 60, 70);
    far.cubicTo(72, 58, 90, 56, 100, 66);
    far.lineTo(100, 130);
    far.lineTo(0, 130);
    far.closeSubpath();
    fill(p, far, QColor(96, 160, 110));
    QPainterPath near;
    near.moveTo(0, 98);
    near.cubicTo(30, 86, 70, 92, 100, 84);
    near.lineTo(100, 130);
    near.lineTo(0, 130);
    near.closeSubpath();
    fill(p, near, QColor(62, 128, 80));
    // The person: a few points high, too small to show a face.
    fill(p, circle({42, 80.5}, 1.8), skinMedium);
    // The feet at y = 92 stand just below the edge of the near hill, which is at about y = 90
    // there, so moving the hill means moving the person.
    outline(p, polyline({{42, 82.5}, {42, 88}}), 1.8, QColor(200, 60, 60));
    outline(p, polyline({{42, 88}, {40.5, 92}}), 1.2, QColor(40, 40, 60));
    outline(p, polyline({{42, 88}, {43.5, 92}}), 1.2, QColor(40, 40, 60));
}

void badSunglasses(QPainter& p) {
    inGuidanceFrame(p);
    portrait(p, {QColor(255, 230, 140), QColor(250, 150, 60), skinOlive, QColor(60, 40, 30),
                 QColor(255, 255, 255), Hair::shortCut, Mouth::smile, 0, 0, true});
}

void badAnimal(QPainter& p) {
    inGuidanceFrame(p);
    faceBackground(p, {QColor(180, 230, 220), QColor(60, 150, 150), {}, {}, {}});
    const QColor fur(236, 150, 70), dark(180, 95, 40);
    // The ears are filled before the head, which covers their lower corners.
    fill(p, polyline({{24, 46}, {30, 18}, {46, 38}}, true), fur);
    fill(p, polyline({{76, 46}, {70, 18}, {54, 38}}, true), fur);
    fill(p, polyline({{28, 42}, {31, 26}, {41, 38}}, true), QColor(250, 190, 190));
    fill(p, polyline({{72, 42}, {69, 26}, {59, 38}}, true), QColor(250, 190, 190));
    QPainterPath body;
    body.moveTo(14, 131);
    body.cubicTo(16, 104, 32, 94, 50, 94);
    body.cubicTo(68, 94, 84, 104, 86, 131);
    body.closeSubpath();
    fill(p, body, fur);
    QPainterPath head;
    head.addEllipse(QPointF(50, 62), 30, 26);
    fill(p, head, fur);
    for (double x : {40.0, 50.0, 60.0})
        outline(p, polyline({{x, 38}, {x, 46}}), 2.2, dark);
    for (double side : {-1.0, 1.0}) {
        QPainterPath eye;
        eye.addEllipse(QPointF(50 + side * 12, 58), 5, 5.5);
        fill(p, eye, QColor(150, 200, 70));
        QPainterPath pupil;
        pupil.addEllipse(QPointF(50 + side * 12, 58), 1.4, 4.6);
        fill(p, pupil, QColor(20, 20, 20));
        // Two whiskers on each cheek spread outwards: on the right one runs from (64, 68) to (84,
        // 62), the other from (64, 72) to (84, 74).
        for (double dy : {-2.0, 2.0})
            outline(p, polyline({{50 + side * 14, 70 + dy}, {50 + side * 34, 68 + dy * 3}}), 0.9,
                    QColor(255, 255, 255, 200));
    }
    fill(p, polyline({{46, 66}, {54, 66}, {50, 70.5}}, true), QColor(240, 130, 150));
    outline(p, polyline({{50, 70.5}, {50, 73}, {46, 75.5}}), 1.3, dark);
    outline(p, polyline({{50, 73}, {54, 75.5}}), 1.3, dark);
}

// ---- Larger artwork ----------------------------------------------------------------------------

// A portrait card: a face in a rounded frame with a gradient border.
void portraitCard(QPainter& p, QRectF box, const Face& face, double angle) {
    p.save();
    // Moves the origin to the middle of the box, turns there, then steps back to the corner. The
    // card rotates about its own centre, and from here on (0, 0) is its top left corner.
    p.translate(box.center());
    p.rotate(angle);
    p.translate(-box.width() / 2, -box.height() / 2);
    // The border is a larger rectangle beneath the picture, 3 units wider on each side. Its radius
    // of 16 is the inner 13 plus 3, which keeps the rim equally thick round the corners.
    fill(p, roundedRect({-3, -3, box.width() + 6, box.height() + 6}, 16),
         horizontalGradient(-3, box.width() + 3));
    QPainterPath clip = roundedRect({0, 0, box.width(), box.height()}, 13);
    // Clips the square face picture to rounded corners. It must follow the border, which would
    // otherwise be cut away, and precede the scale, because the clip is measured in box units. The
    // final restore lifts it again.
    p.setClipPath(clip);
    p.scale(box.width() / 100.0, box.height() / 130.0);
    portrait(p, face);
    p.restore();
}

const Face cardFaces[] = {
    {QColor(122, 196, 255), QColor(40, 92, 190), skinMedium, QColor(30, 24, 22), QColor(30, 30, 36),
     Hair::shortCut, Mouth::smile, 0.2, 0, false},
    {QColor(255, 183, 130), QColor(236, 99, 124), skinLight, QColor(92, 58, 33), QColor(240, 240, 240),
     Hair::longStraight, Mouth::smile, 0, 0, false},
    {QColor(205, 160, 255), QColor(100, 56, 190), skinDark, QColor(20, 16, 14), QColor(230, 120, 60),
     Hair::curly, Mouth::laugh, -0.2, 0, false},
};

void headshotHome(QPainter& p) {
    // The side cards lie 96 to either side of the middle at x = 171, and the larger centre card
    // comes last so that it overlaps both.
    portraitCard(p, {20, 50, 110, 143}, cardFaces[0], -10);
    portraitCard(p, {212, 50, 110, 143}, cardFaces[2], 10);
    portraitCard(p, {106, 24, 130, 169}, cardFaces[1], 0);
    fill(p, sparkle({300, 30}, 14), horizontalGradient(286, 314));
    fill(p, sparkle({40, 222}, 10), Qt::white);
    fill(p, sparkle({268, 226}, 7), QColor(255, 255, 255, 190));
}

void readyPhotos(QPainter& p) {
    portraitCard(p, {22, 26, 64, 83}, cardFaces[0], -12);
    portraitCard(p, {94, 26, 64, 83}, cardFaces[2], 12);
    portraitCard(p, {55, 12, 70, 91}, cardFaces[1], 0);
    fill(p, sparkle({150, 16}, 10), horizontalGradient(140, 160));
    fill(p, sparkle({24, 112}, 6), Qt::white);
}

void femaleFace(QPainter& p) {
    // Stretches the 100 × 130 face to 150 × 180, that is by 1.5 across and about 1.38 down, so it
    // looks slightly broader than on the cards.
    p.scale(150.0 / 100.0, 180.0 / 130.0);
    portrait(p, {QColor(255, 190, 210), QColor(190, 80, 150), skinLight, QColor(110, 62, 36),
                 QColor(60, 50, 90), Hair::longStraight, Mouth::smile, 0, 0, false});
}

void maleFace(QPainter& p) {
    p.scale(150.0 / 100.0, 180.0 / 130.0);
    portrait(p, {QColor(150, 210, 255), QColor(50, 100, 190), skinMedium, QColor(36, 28, 24),
                 QColor(40, 40, 48), Hair::shortCut, Mouth::smile, 0, 0, false});
}

} // namespace

const std::vector<Picture>& pictures() {
    // Built on the first call and kept, so the returned reference stays valid until the program
    // shuts down. The sizes are in points and have to match the coordinates the drawing function
    // uses, as nothing scales a drawing to fit its entry. Several names may share one function.
    static const std::vector<Picture> all = {
        // Settings rows; the list cannot be built without them.
        {"settings_rate_icon", 24, 24, star},
        {"settings_share_icon", 24, 24, share},
        {"settings_contact_icon", 24, 24, envelope},
        {"settings_privacy_icon", 24, 24, shield},
        {"settings_terms_icon", 24, 24, document},
        {"settings_delete_icon", 24, 24, trash},
        // My Arts menus and the result screen.
        {"myArts_save_icon", 24, 24, download},
        {"myArts_copy_icon", 24, 24, copy},
        {"myArts_share_icon", 24, 24, share},
        {"myArts_delete_icon", 24, 24, trash},
        {"result_share", 24, 24, share},
        // Markers.
        {"feedback_selected_icon", 24, 24, checkedCircle},
        {"feedback_unselected_icon", 24, 24, emptyCircle},
        {"gender_selected", 24, 24, checkedCircle},
        {"gender_not_selected", 24, 24, emptyCircle},
        {"type_good_icon", 24, 24, goodBadge},
        {"type_bad_icon", 24, 24, badBadge},
        {"attention_icon", 24, 24, attention},
        // Buttons and slots.
        {"photo_generate_image", 343, 56, generateButton},
        {"headshot_add_image", 110, 110, addPhotoSlot},
        // Guidance strips: what good and bad selfies look like.
        {"type_good_1", 114, 150, goodSmile},
        {"type_good_2", 114, 150, goodTilt},
        {"type_good_3", 114, 150, goodAngle},
        {"type_good_4", 114, 150, goodLaugh},
        {"type_bad_1", 114, 150, badGroup},
        {"type_bad_2", 114, 150, badFarAway},
        {"type_bad_3", 114, 150, badSunglasses},
        {"type_bad_4", 114, 150, badAnimal},
        // Interface icons the layouts use.
        {"back_icon", 24, 24, back},
        {"close_icon", 24, 24, closeCross},
        {"settings_icon", 24, 24, gear},
        {"chevron_right_icon", 24, 24, chevronRight},
        {"dice_icon", 24, 24, dice},
        {"clear_icon", 24, 24, clearField},
        {"copy_icon", 24, 24, copy},
        {"download_icon", 24, 24, download},
        {"recreate_icon", 24, 24, recreate},
        {"like_icon", 24, 24, thumb},
        {"dislike_icon", 24, 24, thumbDown},
        {"options_icon", 24, 24, ellipsis},
        {"notify_icon", 24, 24, bell},
        // Tab bar.
        {"tab_art_icon", 28, 28, tabArt},
        {"tab_video_icon", 28, 28, tabVideo},
        {"tab_myarts_icon", 28, 28, tabMyArts},
        {"tab_realistic_icon", 28, 28, tabRealistic},
        // Artwork.
        {"creating_loader", 120, 120, creatingLoader},
        {"headshot_home_image", 342, 240, headshotHome},
        {"ready_photos_image", 180, 124, readyPhotos},
        {"gender_female_image", 150, 180, femaleFace},
        {"gender_male_image", 150, 180, maleFace},
    };
    return all;
}

QImage render(const Picture& picture) {
    // Rounds to the nearest pixel instead of cutting off, so a product that lands just below a
    // whole number doesn't lose a row or column.
    QImage image(int(std::lround(picture.width * pixelsPerPoint)),
                 int(std::lround(picture.height * pixelsPerPoint)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A new painter for each picture lets drawing functions leave their transform, pen or brush
    // changed without affecting the next one.
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    picture.draw(painter);
    // Ends the painting before the pixels are read. The conversion then turns colours
    // premultiplied by alpha, as used while drawing, into plain ones.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The application's own icon, drawn on a 64-point square: a rounded tile in the app's gradient with
// a picture frame and the AI sparkle. Small sizes drop the frame's details, which would only blur.
QImage renderApplicationIcon(int pixels) {
    // `pixels` must be positive: a QImage of size zero is null and can't be painted on.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / 64.0, pixels / 64.0);
    // The tile leaves a small margin, as desktop icon themes do.
    QLinearGradient diagonal(4, 4, 60, 60);
    diagonal.setColorAt(0, gradientStart);
    diagonal.setColorAt(1, gradientEnd);
    fill(p, roundedRect(QRectF(4, 4, 56, 56), 13), diagonal);
    // At 32 pixels the frame's 3.2 wide stroke is still 1.6 pixels; at 16 it would be 0.8.
    if (pixels >= 32) {
        // A landscape in a frame: the pictures the app makes.
        outline(p, roundedRect(QRectF(13, 17, 34, 30), 5), 3.2);
        fill(p, polyline({{16, 44}, {26, 31}, {33, 39}, {37, 35}, {44, 44}}, true),
             QColor(255, 255, 255, 210));
        fill(p, sparkle(QPointF(46, 18), 10), Qt::white);
        fill(p, sparkle(QPointF(34, 24), 3.5), Qt::white);
    } else {
        // One large sparkle in the middle of the tile stays readable: at 16 pixels its radius of
        // 20 still gives 5 pixels.
        fill(p, sparkle(QPointF(32, 32), 20), Qt::white);
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace icons
