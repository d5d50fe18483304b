#include "ControlTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include "DialogUnits.h"

std::map<int, QWidget *> BuildControlTable(QWidget *parent, std::span<const GroupSpec> groups,
                                           std::span<const CtlSpec> controls) {
    for (const GroupSpec &g : groups) {
        auto *box = new QGroupBox(QString::fromLatin1(g.text), parent);
        box->setObjectName(QString::number(g.id));
        PlaceInUnits(box, g.x, g.y, g.w, g.h);
    }
    std::map<int, QWidget *> built;
    for (const CtlSpec &c : controls) {
        QWidget *w = nullptr;
        const QString text = QString::fromLatin1(c.text);
        switch (c.kind) {
        case CtlKind::Static:
            w = new QLabel(text, parent);
            break;
        case CtlKind::Edit:
            w = new QLineEdit(parent);
            break;
        case CtlKind::List:
            w = new QListWidget(parent);
            break;
        case CtlKind::Button: {
            auto *button = new QPushButton(text, parent);
            button->setAutoDefault(false);
            w = button;
            break;
        }
        case CtlKind::Check:
            w = new QCheckBox(text, parent);
            break;
        case CtlKind::DropList:
            w = new QComboBox(parent);
            break;
        case CtlKind::Trackbar:
            w = new QSlider(Qt::Horizontal, parent);
            break;
        }
        w->setObjectName(QString::number(c.id));
        PlaceInUnits(w, c.x, c.y, c.w, c.h);
        built[c.id] = w;
    }
    return built;
}

void ExchangeTexts(const std::map<int, QWidget *> &controls, std::span<const int> edits,
                   std::span<const int> labels, std::map<int, std::wstring> &texts, bool save) {
    for (int id : edits) {
        auto *edit = qobject_cast<QLineEdit *>(controls.at(id));
        if (save)
            texts[id] = edit->text().toStdWString();
        else if (edit->text().toStdWString() != texts[id])
            edit->setText(QString::fromStdWString(texts[id]));
    }
    if (!save)
        for (int id : labels)
            qobject_cast<QLabel *>(controls.at(id))->setText(QString::fromStdWString(texts[id]));
}
