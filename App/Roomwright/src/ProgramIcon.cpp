#include "ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A room seen from its open side: a floor, two walls and a ceiling edge around a lit square,
// drawn at the given edge length.
QPixmap RoomPicture(int side) {
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side / 32.0;
    painter.scale(s, s);
    painter.setPen(QPen(QColor(32, 40, 64), 1.2));
    painter.setBrush(QColor(64, 96, 160));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 4, 4);
    const QPointF outer[4] = {{5, 5}, {27, 5}, {27, 27}, {5, 27}};
    const QPointF inner[4] = {{11, 11}, {21, 11}, {21, 21}, {11, 21}};
    const QColor faces[4] = {QColor(150, 170, 210), QColor(120, 140, 190), QColor(240, 200, 96),
                             QColor(120, 140, 190)};
    for (int i = 0; i < 4; ++i) {
        QPainterPath face;
        face.moveTo(outer[i]);
        face.lineTo(outer[(i + 1) % 4]);
        face.lineTo(inner[(i + 1) % 4]);
        face.lineTo(inner[i]);
        face.closeSubpath();
        painter.setBrush(faces[i]);
        painter.drawPath(face);
    }
    painter.setBrush(QColor(255, 244, 200));
    painter.drawRect(QRectF(11, 11, 10, 10));
    return image;
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int side : {16, 32, 48})
        icon.addPixmap(RoomPicture(side));
    return icon;
}
