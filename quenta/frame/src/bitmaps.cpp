/*
 * Draws the status LEDs, the page-list icons and the program icon with QPainter instead of loading
 * image files. Named bitmaps go through QPixmapCache, so a name is drawn again only when the cache
 * no longer holds it. draw maps each resource name to its painter function; an unknown name gives
 * a null pixmap, which is never cached. The program icon is drawn on a 32-unit grid and scaled to
 * three sizes.
 */
#include "frame/bitmaps.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace quenta {
namespace {

// Every bitmap starts as a transparent square, so anti-aliased edges blend with whatever lies
// behind.
QPixmap transparent(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A 13 px disc whose radial gradient is lighter towards the upper left at (4.5, 4.5), with a
// darker rim; the 0.5 offsets put the 1 px outline on pixel centres so it stays sharp.
QPixmap led(const QColor& colour) {
    QPixmap pixmap = transparent(13);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient light(4.5, 4.5, 8);
    light.setColorAt(0, colour.lighter(170));
    light.setColorAt(1, colour);
    painter.setBrush(light);
    painter.setPen(QPen(colour.darker(200), 1));
    painter.drawEllipse(QRectF(0.5, 0.5, 12, 12));
    return pixmap;
}

// A blue disc with a white dot and a white bar, together forming an "i".
QPixmap info() {
    QPixmap pixmap = transparent(16);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1E, 0x5A, 0xB4));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(6.8, 3, 2.4, 2.4));
    painter.drawRect(QRectF(6.9, 6.5, 2.2, 6.5));
    return pixmap;
}

QPixmap wrench() {
    QPixmap pixmap = transparent(16);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor steel(0x55, 0x5F, 0x6B);
    painter.setPen(QPen(steel, 3.2, Qt::SolidLine, Qt::RoundCap));
    // The handle runs from the lower left up to the jaw's centre.
    painter.drawLine(QPointF(3, 13), QPointF(9.5, 6.5));
    // The open jaw: a ring with a notch cut towards the top right.
    QPainterPath jaw;
    jaw.addEllipse(QPointF(11, 5), 4.3, 4.3);
    QPainterPath notch;
    notch.addRect(QRectF(10.2, 0, 6, 4.6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(steel);
    painter.drawPath(jaw.subtracted(notch));
    return pixmap;
}

QPixmap program(int size) {
    QPixmap pixmap = transparent(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 32 lets one set of coordinates serve 16, 32 and 48 px.
    painter.scale(size / 32.0, size / 32.0);
    // A position sensor's rod with its magnet ring.
    painter.setBrush(QColor(0x1E, 0x5A, 0xB4));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    painter.setBrush(QColor(0xDD, 0xE4, 0xEE));
    painter.drawRect(QRectF(4, 14, 24, 4));
    painter.setBrush(QColor(0xF2, 0xA0, 0x1F));
    painter.drawRoundedRect(QRectF(17, 9, 5, 14), 2, 2);
    return pixmap;
}

QPixmap draw(const QString& name) {
    if (name == "BMP_QUENTA_REDLED") return led(QColor(0xD0, 0x20, 0x20));
    if (name == "BMP_QUENTA_GREENLED") return led(QColor(0x20, 0xA0, 0x30));
    if (name == "BMP_QUENTA_GRAYLED") return led(QColor(0x9A, 0x9A, 0x9A));
    if (name == "BMP_QUENTA_INFO") return info();
    if (name == "BMP_QUENTA_WRENCH") return wrench();
    return {};
}

} // namespace

QPixmap bitmap(const QString& name) {
    // The blinking LED asks twice a second: each bitmap is drawn once and kept by the toolkit.
    QPixmap pixmap;
    // The cache can evict entries, so a miss simply draws the bitmap again.
    if (QPixmapCache::find(name, &pixmap)) return pixmap;
    pixmap = draw(name);
    // Null pixmaps are not inserted, so unknown names never take up cache space.
    if (!pixmap.isNull()) QPixmapCache::insert(name, pixmap);
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    // Three sizes let the toolkit choose the closest one wherever the icon is shown.
    for (int size : {16, 32, 48})
        icon.addPixmap(program(size));
    return icon;
}

} // namespace quenta
