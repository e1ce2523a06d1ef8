/*
 * Paints each picture with QPainter from lines, curves and gradients instead of loading image
 * files. picture() asks the public drawPicture for a normal and a greyed image at scales 1 and 2;
 * that function prepares a transparent image, scales the painter and hands over to the overload in
 * the unnamed namespace, whose switch composes the shape helpers. The helpers share nothing but
 * the painter and leave their pen and brush set on it, so whatever draws next has to set its own.
 * Later shapes cover earlier ones, so the order of calls matters.
 */
#include "ui/Icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QtMath>

namespace korvana::ui {

namespace {

// Coordinates are in pixels of the 96-dpi picture; 1-pixel outlines sit on
// half-pixel positions so that they stay crisp at 16 x 16.

const QColor kOutline(0x40, 0x40, 0x40);
const QColor kRed(0xE0, 0x20, 0x20);
const QColor kDarkRed(0x80, 0x08, 0x08);
// Also the fixed colour of exclamation(), so a change here alters ProcurarProx and Apagar too,
// which take no notice of the caller's ink.
const QColor kBlack(0x18, 0x18, 0x18);

// Widths are in picture units, not device pixels: the painter's scale enlarges them, so 1.0 covers
// two pixels at scale 2.
QPen pen(const QColor& c, qreal w = 1.0) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A thick stroke with a darker rim, readable on any button face.
void rimmedStroke(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& rim, qreal w) {
    // With a brush set, an open path would be filled as if its ends were joined, turning arcs and
    // ticks into solid shapes.
    p.setBrush(Qt::NoBrush);
    // The rim is the same path drawn first and 1.2 wider, so 0.6 of it shows on either side: for w
    // = 1.8 a 3.0 stroke lies under a 1.8 one.
    p.setPen(pen(rim, w + 1.2));
    p.drawPath(path);
    p.setPen(pen(fill, w));
    p.drawPath(path);
}

QLinearGradient vertical(qreal y0, qreal y1, const QColor& a, const QColor& b) {
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A closed manila folder in the box whose top-left pixel is (x, y).
void folder(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
    const QColor rim(0x8C, 0x62, 0x10);
    // The tab and the cut corners have fixed sizes and the straight edges take up the rest, so w
    // has to exceed 8 and h 5 for the folder to keep its shape.
    QPainterPath back;
    back.moveTo(x + 0.5, y + h - 0.5);
    back.lineTo(x + 0.5, y + 1.5);
    back.lineTo(x + 1.5, y + 0.5);
    back.lineTo(x + 5.0, y + 0.5);
    back.lineTo(x + 6.5, y + 2.0);
    back.lineTo(x + w - 1.5, y + 2.0);
    back.lineTo(x + w - 0.5, y + 3.0);
    back.lineTo(x + w - 0.5, y + h - 0.5);
    back.closeSubpath();
    p.setPen(pen(rim));
    p.setBrush(QColor(0xE0, 0xA8, 0x28));
    p.drawPath(back);

    QPainterPath front;
    front.moveTo(x + 0.5, y + h - 0.5);
    front.lineTo(x + 0.5, y + 4.5);
    front.lineTo(x + w - 0.5, y + 4.5);
    front.lineTo(x + w - 0.5, y + h - 0.5);
    front.closeSubpath();
    p.setBrush(vertical(y + 4.5, y + h, QColor(0xFF, 0xEC, 0x8C), QColor(0xF4, 0xBE, 0x38)));
    p.drawPath(front);
    p.setPen(pen(QColor(0xFF, 0xF8, 0xD8)));
    p.drawLine(QPointF(x + 1.5, y + 5.5), QPointF(x + w - 1.5, y + 5.5));
}

// A sheet of paper with its top-right corner folded over.
void sheet(QPainter& p, qreal x0, qreal y0, qreal x1, qreal y1, qreal fold, const QColor& light, const QColor& shade,
           const QColor& rim, const QColor& flap) {
    QPainterPath body;
    body.moveTo(x0, y0);
    body.lineTo(x1 - fold, y0);
    body.lineTo(x1, y0 + fold);
    body.lineTo(x1, y1);
    body.lineTo(x0, y1);
    body.closeSubpath();
    QLinearGradient g(x0, y0, x1, y1);
    g.setColorAt(0, light);
    g.setColorAt(0.55, light);
    g.setColorAt(1, shade);
    p.setPen(pen(rim));
    p.setBrush(g);
    p.drawPath(body);

    // The flap's slanted side is the cut in the body. For TreeSheet (x1 = 13.5, y0 = 0.5, fold =
    // 4) the cut goes from (9.5, 0.5) to (13.5, 4.5) and the flap's inner corner is (9.5, 4.5).
    QPainterPath corner;
    corner.moveTo(x1 - fold, y0);
    corner.lineTo(x1 - fold, y0 + fold);
    corner.lineTo(x1, y0 + fold);
    corner.closeSubpath();
    p.setBrush(flap);
    p.drawPath(corner);
}

// A four-pointed star.
void sparkle(QPainter& p, QPointF c, qreal big, qreal small) {
    QPainterPath s;
    for (int i = 0; i < 8; ++i) {
        const qreal r = i % 2 ? small : big;
        // The -90 degrees put step 0 at the top, since y grows downwards. Around (11.5, 10.5) with
        // big = 4.6 the first tip is (11.5, 5.9); step 1 takes the small radius at -45 degrees and
        // makes the notch beside it.
        const qreal a = qDegreesToRadians(i * 45.0 - 90.0);
        const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
        i ? s.lineTo(pt) : s.moveTo(pt);
    }
    s.closeSubpath();
    p.setPen(pen(QColor(0xB0, 0x70, 0x00), 0.9));
    p.setBrush(QColor(0xFF, 0xE2, 0x20));
    p.drawPath(s);
}

// An exclamation mark: a wedge over a dot.
void exclamation(QPainter& p, qreal cx, qreal top, qreal bottom, qreal width) {
    // The wedge takes the upper 66 percent of the height and the dot rests on bottom. For Apagar
    // (0.6 to 15.4, width 3.8) the wedge ends near 10.4 and the dot starts near 12.2; too large a
    // width for the height would close that gap.
    const qreal h = bottom - top;
    QPainterPath bar;
    bar.moveTo(cx - width / 2, top);
    bar.lineTo(cx + width / 2, top);
    bar.lineTo(cx + width / 5, top + h * 0.66);
    bar.lineTo(cx - width / 5, top + h * 0.66);
    bar.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    p.drawPath(bar);
    const qreal r = width * 0.42;
    p.drawEllipse(QPointF(cx, bottom - r), r, r);
}

// Each tooth adds four points, root, tip, tip, root, and the line to the next tooth forms the
// valley. With 8 teeth a step is 45 degrees: the tip reaches 7.2 degrees to each side of the
// tooth's middle, the root 13.5, and 18 degrees are left between teeth.
QPainterPath gear(QPointF c, qreal outer, qreal inner, int teeth, qreal hole) {
    QPainterPath g;
    const qreal step = 360.0 / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        const qreal angles[4] = {a - step * 0.30, a - step * 0.16, a + step * 0.16, a + step * 0.30};
        const qreal radii[4] = {inner, outer, outer, inner};
        for (int k = 0; k < 4; ++k) {
            const qreal t = qDegreesToRadians(angles[k]);
            const QPointF pt(c.x() + radii[k] * qCos(t), c.y() + radii[k] * qSin(t));
            (i || k) ? g.lineTo(pt) : g.moveTo(pt);
        }
    }
    g.closeSubpath();
    g.addEllipse(c, hole, hole);
    // A point in the hole lies inside both the outline and the circle, so this rule leaves it
    // unfilled and the background shows through.
    g.setFillRule(Qt::OddEvenFill);
    return g;
}

void drawCog(QPainter& p, QPointF c, qreal outer, qreal inner, int teeth, qreal hole) {
    QRadialGradient g(c - QPointF(outer / 3, outer / 3), outer * 1.6);
    g.setColorAt(0, QColor(0xF0, 0xF0, 0xF0));
    g.setColorAt(1, QColor(0x80, 0x80, 0x80));
    p.setPen(pen(QColor(0x48, 0x48, 0x48), 0.9));
    p.setBrush(g);
    p.drawPath(gear(c, outer, inner, teeth, hole));
}

void drawPicture(QPainter& p, Picture pic, const QColor& ink) {
    // There is no default branch: a Picture without a case here leaves the image transparent. The
    // Fundo and Fonte branches are the ones that use ink.
    switch (pic) {
        case Picture::AddPasta:
        case Picture::TreeFolder: folder(p, 0, 2, 16, 13); break;

        case Picture::AddSub:
            folder(p, 0, 0, 12, 10);
            folder(p, 4, 5, 12, 10);
            break;

        case Picture::AddSnippet:
            sheet(p, 2.5, 1.5, 12.5, 14.5, 3, Qt::white, QColor(0xD8, 0xD8, 0xD8), QColor(0x70, 0x70, 0x70),
                  QColor(0xE4, 0xE4, 0xE4));
            sparkle(p, QPointF(11.5, 10.5), 4.6, 1.5);
            break;

        case Picture::Procurar: {
            // Open book: two pages dipping to the spine, a blue cover below.
            p.setPen(pen(QColor(0x10, 0x28, 0x70)));
            p.setBrush(QColor(0x30, 0x60, 0xC8));
            QPainterPath cover;
            cover.moveTo(0.5, 11.5);
            cover.lineTo(8, 13);
            cover.lineTo(15.5, 11.5);
            cover.lineTo(15.5, 14.5);
            cover.lineTo(8, 15.5);
            cover.lineTo(0.5, 14.5);
            cover.closeSubpath();
            p.drawPath(cover);
            p.setPen(pen(QColor(0x60, 0x60, 0x60)));
            p.setBrush(Qt::white);
            QPainterPath left, right;
            left.moveTo(8, 11);
            left.quadTo(5, 9, 1.5, 10);
            left.lineTo(1.5, 13);
            left.quadTo(5, 12, 8, 14);
            left.closeSubpath();
            right.moveTo(8, 11);
            right.quadTo(11, 9, 14.5, 10);
            right.lineTo(14.5, 13);
            right.quadTo(11, 12, 8, 14);
            right.closeSubpath();
            p.drawPath(left);
            p.drawPath(right);

            QPainterPath q;
            // Angles count counterclockwise from three o'clock, so 160 with a sweep of -250 goes
            // over the top and ends at -90, the bottom of the box at (8, 5.5), where the stem
            // takes over. arcTo draws a line from the current point to the arc's start; moving
            // there first avoids a stray one.
            q.arcMoveTo(QRectF(5.3, 0.9, 5.4, 4.6), 160);
            q.arcTo(QRectF(5.3, 0.9, 5.4, 4.6), 160, -250);
            q.quadTo(8, 6, 8, 7.2);
            rimmedStroke(p, q, kRed, kDarkRed, 1.8);
            p.setPen(pen(kDarkRed, 0.6));
            p.setBrush(kRed);
            p.drawEllipse(QPointF(8, 9.1), 1.15, 1.15);
            break;
        }

        case Picture::ProcurarProx: {
            const QPointF c(8, 8);
            const qreal r = 6.0;
            const qreal start = 115, sweep = -290;  // clockwise, open at the top left
            QPainterPath arc;
            const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
            arc.arcMoveTo(box, start);
            arc.arcTo(box, start, sweep);
            rimmedStroke(p, arc, kRed, kDarkRed, 1.7);
            // Arrowhead along the clockwise tangent at the end of the arc.
            const qreal t = qDegreesToRadians(start + sweep);
            // Arc angles assume y upwards while the picture's y grows downwards, hence the minus.
            // 115 - 290 = -175 degrees puts the end at about (2.02, 8.52), on the left side.
            const QPointF end(c.x() + r * qCos(t), c.y() - r * qSin(t));
            // At -175 degrees this is about (-0.09, -1.0), almost straight up, so the tip lands
            // near (1.74, 5.34).
            const QPointF dir(qSin(t), qCos(t));
            const QPointF nrm(-dir.y(), dir.x());
            QPolygonF head;
            head << end + dir * 3.2 << end + nrm * 2.8 << end - nrm * 2.8;
            p.setPen(pen(kDarkRed, 0.9));
            p.setBrush(kRed);
            p.drawPolygon(head);
            exclamation(p, 8, 3.8, 12.4, 2.4);
            break;
        }

        case Picture::Apagar: {
            exclamation(p, 8, 0.6, 15.4, 3.8);
            QPainterPath cross;
            cross.moveTo(3.2, 4.6);
            cross.lineTo(12.8, 12.0);
            // A second subpath rather than a second stroke: both rims are then laid down before
            // either red line, and no dark edge runs across the crossing.
            cross.moveTo(12.8, 4.6);
            cross.lineTo(3.2, 12.0);
            rimmedStroke(p, cross, kRed, kDarkRed, 2.0);
            break;
        }

        case Picture::Refresh:
            drawCog(p, QPointF(10.8, 10.8), 4.9, 3.6, 7, 1.3);
            drawCog(p, QPointF(5.6, 5.6), 5.3, 4.0, 8, 1.6);
            break;

        case Picture::Copiar: {
            sheet(p, 0.5, 1.5, 10.5, 15.5, 3, Qt::white, QColor(0xDC, 0xDC, 0xDC), QColor(0x70, 0x70, 0x70),
                  QColor(0xE4, 0xE4, 0xE4));
            p.setPen(pen(QColor(0x80, 0x90, 0xB0), 0.8));
            for (qreal y : {6.5, 8.5, 10.5}) p.drawLine(QPointF(2.5, y), QPointF(8.5, y));
            // Fresh ink running up to the pen's tip.
            p.setPen(pen(QColor(0x10, 0x30, 0xA0), 0.9));
            QPainterPath ink;
            ink.moveTo(2.5, 12.8);
            ink.cubicTo(3.5, 11.6, 4.2, 13.8, 5.2, 12.6);
            ink.cubicTo(5.8, 11.8, 6.2, 13.4, 7.0, 12.8);
            p.drawPath(ink);
            // The pen, from its tip on the page up to the right.
            QPainterPath penBody;
            penBody.moveTo(7.2, 12.6);
            penBody.lineTo(14.8, 2.5);
            rimmedStroke(p, penBody, QColor(0x28, 0x50, 0xC0), QColor(0x10, 0x20, 0x50), 1.5);
            // The hand holding it.
            const QColor skin(0xF6, 0xC8, 0x98), skinRim(0xA0, 0x5A, 0x28);
            p.setPen(pen(skinRim, 0.9));
            p.setBrush(skin);
            p.save();
            p.translate(12.2, 9.6);
            p.rotate(-35);
            p.drawRoundedRect(QRectF(-3.2, -2.2, 6.4, 4.6), 2.2, 2.2);
            p.restore();
            p.drawEllipse(QPointF(9.4, 10.4), 1.3, 1.1);  // fingertips on the pen
            p.setPen(pen(skinRim, 0.7));
            p.drawLine(QPointF(11.0, 11.2), QPointF(13.4, 9.4));
            break;
        }

        case Picture::AtualizaSnip: {
            QPainterPath tick;
            tick.moveTo(2.2, 8.6);
            tick.lineTo(6.0, 12.6);
            tick.lineTo(13.8, 3.2);
            rimmedStroke(p, tick, kRed, kDarkRed, 2.6);
            break;
        }

        case Picture::Fundo: {
            p.save();
            // The brush is built upright around the middle of the 19 by 20 picture and turned 40
            // degrees clockwise. The handle's top (0, -13) lands near (17.9, 0.0) and the tuft's
            // tip (0.6, 11) near (2.9, 18.8).
            p.translate(9.5, 10);
            p.rotate(40);
            // Handle.
            QPainterPath handle;
            handle.addRoundedRect(QRectF(-1.5, -13, 3, 11), 1.5, 1.5);
            p.setPen(pen(ink, 0.8));
            // The handle is a shade of the ink: dark on a light face, light on a dark one.
            const bool lightInk = ink.lightness() > 128;
            QLinearGradient hg(-1.5, 0, 1.5, 0);
            hg.setColorAt(0, lightInk ? ink : QColor(0x70, 0x70, 0x70));
            hg.setColorAt(0.4, lightInk ? ink.darker(115) : QColor(0x30, 0x30, 0x30));
            hg.setColorAt(1, lightInk ? ink.darker(135) : ink);
            p.setBrush(hg);
            p.drawPath(handle);
            // Metal ferrule.
            QLinearGradient fg(-2.2, 0, 2.2, 0);
            fg.setColorAt(0, QColor(0xF0, 0xF0, 0xF0));
            fg.setColorAt(1, QColor(0x80, 0x80, 0x80));
            p.setPen(pen(QColor(0x40, 0x40, 0x40), 0.8));
            p.setBrush(fg);
            // Reaches from y = -3, covering the handle's end at -2, to 0.6, where the tuft begins,
            // so no gap shows between the parts.
            p.drawRect(QRectF(-2.2, -3, 4.4, 3.6));
            // Bristles loaded with paint of the ink's colour.
            QPainterPath tuft;
            tuft.moveTo(-2.3, 0.6);
            tuft.cubicTo(-2.8, 5, -1, 8, 0.6, 11);
            tuft.cubicTo(1.6, 7.5, 2.8, 4.5, 2.3, 0.6);
            tuft.closeSubpath();
            p.setPen(pen(ink, 0.8));
            p.setBrush(ink);
            p.drawPath(tuft);
            p.setPen(pen(QColor(0x70, 0x70, 0x70), 0.6));
            p.drawLine(QPointF(-0.6, 2), QPointF(-0.1, 6.5));
            p.restore();
            break;
        }

        case Picture::Fonte: {
            // A serif capital A: thin left stroke, thick right stroke.
            p.setBrush(Qt::NoBrush);
            p.setPen(pen(ink, 1.3));
            p.drawLine(QPointF(7.6, 2.0), QPointF(3.4, 14.0));
            p.drawLine(QPointF(5.0, 9.9), QPointF(10.8, 9.9));
            p.drawLine(QPointF(1.6, 14.4), QPointF(5.4, 14.4));
            p.drawLine(QPointF(10.4, 14.4), QPointF(15.0, 14.4));
            QPolygonF right;
            right << QPointF(6.8, 1.2) << QPointF(8.9, 1.2) << QPointF(13.5, 14.4) << QPointF(11.0, 14.4);
            p.setPen(pen(ink, 0.6));
            p.setBrush(ink);
            p.drawPolygon(right);
            break;
        }

        case Picture::TreeSheet:
            sheet(p, 2.5, 0.5, 13.5, 15.5, 4, Qt::white, QColor(0xB8, 0xB8, 0xB8), QColor(0x78, 0x78, 0x78),
                  QColor(0xD8, 0xD8, 0xD8));
            break;

        case Picture::TreeSheetSelected:
            sheet(p, 2.5, 0.5, 13.5, 15.5, 4, QColor(0xC8, 0xDC, 0xFF), QColor(0x30, 0x68, 0xD8),
                  QColor(0x10, 0x30, 0x90), QColor(0x90, 0xB4, 0xF0));
            break;
    }
}

// The greyed form: lightened grey tones, shapes still readable.
QImage greyedImage(const QImage& src) {
    // qGray needs the true colours: in the premultiplied source a half-transparent edge pixel
    // holds channels already scaled down by its alpha and would come out too dark. The QRgb cast
    // below also relies on 32 bits per pixel.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(line[x]);
            // Maps 0..255 to 100..230: white becomes 230 and the default ink's 24 becomes 112, so
            // the contrast shrinks but the order of tones remains.
            const int g = 100 + qGray(line[x]) * 130 / 255;
            // Alpha drops to four fifths, 255 to 204, and a fully transparent pixel stays at 0.
            line[x] = qRgba(g, g, g, a * 4 / 5);
        }
    }
    return img;
}

}  // namespace

QSize pictureSize(Picture p) { return p == Picture::Fundo ? QSize(19, 20) : QSize(16, 16); }

QColor defaultInk() { return kBlack; }

QImage drawPicture(Picture p, int scale, bool greyed, const QColor& ink) {
    QImage img(pictureSize(p) * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and antialiased edges blend with whatever is there.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read or returned.
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        // Shapes are redrawn larger, not enlarged as pixels: Fundo at scale 2 fills a 38 by 40
        // image from the same coordinates.
        painter.scale(scale, scale);
        drawPicture(painter, p, ink);
    }
    return greyed ? greyedImage(img) : img;
}

QIcon picture(Picture p, const QColor& ink) {
    QIcon icon;
    for (int scale : {1, 2}) {
        icon.addPixmap(QPixmap::fromImage(drawPicture(p, scale, false, ink)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(drawPicture(p, scale, true, ink)), QIcon::Disabled);
    }
    return icon;
}

}  // namespace korvana::ui
