// The editor's windows laid out in dialog units of their own font: a horizontal unit is a quarter
// of the font's average letter width, a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>
#include <QSizeF>
#include <QString>

class QWidget;

// How a window's rectangles are written: in dialog units, or in the pixels they make with the
// 8-point dialog font they were drawn for (base units 6 x 13). Such pixel layouts are read as
// units of that font, and never shrink below the pixels written.
enum class LayoutUnits { Dialog, DrawnPixels };

// The font a window names; the Windows faces resolve to installed faces that stand in for them.
QFont DialogFont(const QString &face, int points);

// The dialog base units of a font in pixels: the average width of the letters A-Z and a-z, and
// the font's height.
QSizeF DialogBaseUnits(const QFont &font);

// A rectangle of the layout in pixels, for the given base units.
QRect UnitsToPixels(const QRect &units, QSizeF base, LayoutUnits layout);

// Records where a child of a window goes, in the window's layout units; LayOutWindow places it.
void PlaceInUnits(QWidget *child, int x, int y, int w, int h);
// Records the size of the window itself; `fixed` windows cannot be resized by the user.
void SizeInUnits(QWidget *window, int w, int h, bool fixed = true);

// Places every recorded child of the window (other windows and their children excepted) and
// sizes the window from the base units of the window's font. Where a caption, button, check box,
// group title or drop-list entry would still be cut off, the horizontal unit widens until all fit,
// and a drop list too low for its text grows to its text. Laying out again (after entries were
// added) starts from the font again.
void LayOutWindow(QWidget *window, LayoutUnits layout);

// A rectangle in the window's layout units, in pixels of its last layout (for rectangles that
// the window draws itself).
QRect WindowUnitsToPixels(const QWidget *window, const QRect &units);
