// Dialog units of the editor's 8-point dialog font, in pixels.
#pragma once

#include <QRect>

inline QRect DialogUnits(int x, int y, int w, int h) {
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}
