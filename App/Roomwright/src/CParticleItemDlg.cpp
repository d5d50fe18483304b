#include "CParticleItemDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "WindowIds.h"

using namespace particle_item_ids;

CParticleItemDlg::CParticleItemDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Particle Item"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 220, 250);
    const char *const fields[] = {"LifeTime",     "FirstNumber", "Duration", "MaxParticles",
                                  "Position",     "Color",       "Fade",     "Velocity",
                                  "Acceleration", "Angle",       "Rotation"};
    int y = 7;
    for (const char *field : fields) {
        auto *label = new QLabel(QString::fromLatin1(field), this);
        PlaceInUnits(label, 7, y + 2, 60, 10);
        auto *edit = new QLineEdit(this);
        PlaceInUnits(edit, 70, y, 143, 12);
        y += 18;
    }
    const struct {
        int id;
        const char *text;
        int x;
    } buttons[] = {{0, "LoadSkin", 7}, {0, "ItemPath", 78}, {IDC_PARTICLE_ITEM_CLOSE, "Clsoe", 149}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromLatin1(b.text), this);
        if (b.id)
            button->setObjectName(QString::number(b.id));
        PlaceInUnits(button, b.x, y + 4, 64, 14);
        button->setAutoDefault(false);
        if (b.id == IDC_PARTICLE_ITEM_CLOSE)
            connect(button, &QPushButton::clicked, this, &QWidget::hide);
    }
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CParticleItemDlg::Create(QWidget *parent) {
    setParent(parent, windowFlags() | Qt::Dialog);
    hide();
    return true;
}
