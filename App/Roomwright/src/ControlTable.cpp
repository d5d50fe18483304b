/*
 * Turns rows of a constant table into child widgets and moves text between those widgets and a map
 * keyed by control id. BuildControlTable creates each row's widget, but most rows only have their
 * rectangle noted: they get real geometry when the window later calls LayOutWindow. Windows look
 * up their controls in the returned map, and ExchangeTexts uses the same map in either direction.
 */
#include "ControlTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>

#include "DialogUnits.h"

namespace {

QWidget *NewControl(const CtlSpec &c, QWidget *parent) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case CtlKind::Static:
        return new QLabel(text, parent);
    case CtlKind::Group:
        return new QGroupBox(text, parent);
    case CtlKind::Edit: {
        auto *edit = new QLineEdit(parent);
        if (c.style & kCtlNumber)
            edit->setValidator(new QIntValidator(edit));
        return edit;
    }
    case CtlKind::Text:
        return new QPlainTextEdit(parent);
    case CtlKind::List:
        return new QListWidget(parent);
    case CtlKind::Tree:
        return new QTreeWidget(parent);
    case CtlKind::Button: {
        auto *button = new QPushButton(text, parent);
        // Inside a QDialog push buttons are auto-default, and Enter would press one of them.
        button->setAutoDefault(false);
        if (c.style & kCtlToggle) {
            button->setCheckable(true);
            button->setAutoExclusive(false);
        }
        return button;
    }
    case CtlKind::Check:
        return new QCheckBox(text, parent);
    case CtlKind::Radio:
        return new QRadioButton(text, parent);
    case CtlKind::DropList:
        return new QComboBox(parent);
    case CtlKind::Trackbar:
        return new QSlider(Qt::Horizontal, parent);
    case CtlKind::VScroll:
        return new QScrollBar(Qt::Vertical, parent);
    case CtlKind::HScroll:
        return new QScrollBar(Qt::Horizontal, parent);
    case CtlKind::Tabs:
        return new QTabBar(parent);
    case CtlKind::Pane:
        return new QWidget(parent);
    }
    return nullptr;
}

} // namespace

std::map<int, QWidget *> BuildControlTable(QWidget *parent, std::span<const CtlSpec> rows) {
    std::map<int, QWidget *> built;
    for (const CtlSpec &c : rows) {
        QWidget *w = NewControl(c, parent);
        // Pixel rows get their geometry at once and no stored units, so LayOutWindow passes them
        // over.
        if (c.style & kCtlPixels)
            w->setGeometry(c.x, c.y, c.w, c.h);
        else
            PlaceInUnits(w, c.x, c.y, c.w, c.h);
        // Rows with id 0 are owned by the parent but stay out of the map. If an id occurs twice,
        // the later row takes the entry.
        if (c.id) {
            w->setObjectName(QString::number(c.id));
            built[c.id] = w;
        }
    }
    return built;
}

void ExchangeTexts(const std::map<int, QWidget *> &controls, std::span<const int> edits,
                   std::span<const int> labels, std::map<int, std::wstring> &texts, bool save) {
    for (int id : edits) {
        // at() throws for an id that was not built, so the ids given must come from the same
        // table.
        auto *edit = qobject_cast<QLineEdit *>(controls.at(id));
        if (save)
            texts[id] = edit->text().toStdWString();
        else if (edit->text().toStdWString() != texts[id])
            edit->setText(QString::fromStdWString(texts[id]));
    }
    // Labels cannot be typed into, so they are only written, never read back.
    if (!save)
        for (int id : labels)
            qobject_cast<QLabel *>(controls.at(id))->setText(QString::fromStdWString(texts[id]));
}
