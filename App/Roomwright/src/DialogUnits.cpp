#include "DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const char kUnitsProperty[] = "rwDialogUnits";
const char kSizeProperty[] = "rwDialogSize";
const char kFixedProperty[] = "rwDialogFixed";
const char kBaseProperty[] = "rwDialogBase";
const char kLayoutProperty[] = "rwDialogLayout";

// The base units the drawn-pixel layouts were made with.
constexpr double kDrawnBaseX = 6.0;
constexpr double kDrawnBaseY = 13.0;

// Installed whenever a face lacks its stand-ins, so a window made before any other finds them.
void InstallFontSubstitutes() {
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    for (const char *face : {"Microsoft Sans Serif", "MS Shell Dlg", "MS Sans Serif", "Arial", "Tahoma"})
        if (QFont::substitutes(QString::fromLatin1(face)).isEmpty())
            QFont::insertSubstitutions(QString::fromLatin1(face), sans);
}

int Scale(int v, double base, double divisor) {
    return int(std::lround(v * base / divisor));
}

// The widget's layout root: the nearest ancestor that lays out its children.
const QWidget *LayoutRoot(const QWidget *child) {
    for (const QWidget *w = child->parentWidget(); w; w = w->parentWidget())
        if (w->property(kLayoutProperty).isValid())
            return w;
    return nullptr;
}

QStyleOptionButton ButtonOption(const QAbstractButton *b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    return opt;
}

QStyleOptionComboBox ComboOption(const QComboBox *combo) {
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    return opt;
}

int WidestLine(const QFontMetrics &fm, const QString &text) {
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The widest text the widget shows and the width its style leaves for it; 0, 0 for widgets
// without a text of their own.
std::pair<int, int> TextNeed(const QWidget *w) {
    const QFontMetrics fm(w->font());
    QStyle *style = w->style();
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            return {0, 0};
        const int inset = 2 * (label->margin() + std::max(0, label->indent()));
        return {WidestLine(fm, label->text()), label->contentsRect().width() - inset};
    }
    if (auto *check = qobject_cast<const QCheckBox *>(w)) {
        const QStyleOptionButton opt = ButtonOption(check);
        return {WidestLine(fm, check->text()),
                style->subElementRect(QStyle::SE_CheckBoxContents, &opt, check).width()};
    }
    if (auto *radio = qobject_cast<const QRadioButton *>(w)) {
        const QStyleOptionButton opt = ButtonOption(radio);
        return {WidestLine(fm, radio->text()),
                style->subElementRect(QStyle::SE_RadioButtonContents, &opt, radio).width()};
    }
    if (auto *push = qobject_cast<const QPushButton *>(w)) {
        const QStyleOptionButton opt = ButtonOption(push);
        return {WidestLine(fm, push->text()),
                style->subElementRect(QStyle::SE_PushButtonContents, &opt, push).width()};
    }
    if (auto *combo = qobject_cast<const QComboBox *>(w)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
        const QStyleOptionComboBox opt = ComboOption(combo);
        // The style draws the entry one pixel inside each side of the field, clipped to it.
        return {
            widest,
            style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width() - 2};
    }
    if (auto *group = qobject_cast<const QGroupBox *>(w)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        return {fm.horizontalAdvance(group->title()), group->width() - 2 * title.left()};
    }
    return {0, 0};
}

// A closed drop list shows one line of its font whatever height its rectangle gives it.
void FitDropListHeight(QWidget *w) {
    auto *combo = qobject_cast<QComboBox *>(w);
    if (!combo)
        return;
    const QStyleOptionComboBox opt = ComboOption(combo);
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const int missing = QFontMetrics(combo->font()).height() - field.height();
    if (missing > 0)
        combo->resize(combo->width(), combo->height() + missing);
}

QList<QWidget *> PlacedChildren(QWidget *window) {
    QList<QWidget *> placed;
    for (QWidget *child : window->findChildren<QWidget *>())
        if (child->property(kUnitsProperty).isValid() && LayoutRoot(child) == window)
            placed << child;
    return placed;
}

} // namespace

QFont DialogFont(const QString &face, int points) {
    InstallFontSubstitutes();
    return QFont(face, points);
}

QSizeF DialogBaseUnits(const QFont &font) {
    InstallFontSubstitutes();
    const QFontMetricsF fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSizeF(fm.horizontalAdvance(letters) / letters.size(), QFontMetrics(font).height());
}

QRect UnitsToPixels(const QRect &units, QSizeF base, LayoutUnits layout) {
    double dx = 4.0, dy = 8.0;
    if (layout == LayoutUnits::DrawnPixels) {
        dx = kDrawnBaseX;
        dy = kDrawnBaseY;
        base = QSizeF(std::max(base.width(), kDrawnBaseX), std::max(base.height(), kDrawnBaseY));
    }
    // Edges are converted, not sizes, so that rectangles that meet in units meet in pixels.
    const int left = Scale(units.x(), base.width(), dx);
    const int top = Scale(units.y(), base.height(), dy);
    const int right = Scale(units.x() + units.width(), base.width(), dx);
    const int bottom = Scale(units.y() + units.height(), base.height(), dy);
    return QRect(left, top, right - left, bottom - top);
}

void PlaceInUnits(QWidget *child, int x, int y, int w, int h) {
    child->setProperty(kUnitsProperty, QRect(x, y, w, h));
}

void SizeInUnits(QWidget *window, int w, int h, bool fixed) {
    window->setProperty(kSizeProperty, QSize(w, h));
    window->setProperty(kFixedProperty, fixed);
}

void LayOutWindow(QWidget *window, LayoutUnits layout) {
    window->setProperty(kLayoutProperty, int(layout));
    const QList<QWidget *> placed = PlacedChildren(window);
    QSizeF base = DialogBaseUnits(window->font());
    if (layout == LayoutUnits::DrawnPixels)
        base = QSizeF(std::max(base.width(), kDrawnBaseX), std::max(base.height(), kDrawnBaseY));
    // Each pass widens the unit by the largest shortfall of the last; a control whose text
    // room has a fixed part (an indicator, a drop button) needs a few passes. A caption that
    // would need more than three times the font's unit (one given no room at all) stays cut.
    const double widest = 3.0 * base.width();
    for (int pass = 0; pass < 16; ++pass) {
        for (QWidget *child : placed) {
            child->setGeometry(UnitsToPixels(child->property(kUnitsProperty).toRect(), base, layout));
            FitDropListHeight(child);
        }
        double worst = 1.0;
        for (QWidget *child : placed) {
            const auto [need, room] = TextNeed(child);
            if (need > room)
                worst = std::max(worst, room > 0 ? double(need) / room : 2.0);
        }
        const double wider = std::min(base.width() * worst, widest);
        if (worst <= 1.0 || wider <= base.width())
            break;
        base.setWidth(wider);
    }
    window->setProperty(kBaseProperty, base);
    const QVariant size = window->property(kSizeProperty);
    if (size.isValid()) {
        const QSize units = size.toSize();
        const QSize pixels = UnitsToPixels(QRect(QPoint(0, 0), units), base, layout).size();
        if (window->property(kFixedProperty).toBool())
            window->setFixedSize(pixels);
        else
            window->resize(pixels);
    }
}

QRect WindowUnitsToPixels(const QWidget *window, const QRect &units) {
    const QVariant base = window->property(kBaseProperty);
    const QVariant layout = window->property(kLayoutProperty);
    if (!base.isValid() || !layout.isValid())
        return units;
    return UnitsToPixels(units, base.toSizeF(), LayoutUnits(layout.toInt()));
}
