/*
 * Builds a fixed dialog of labelled edits and three buttons from a control table and keeps it
 * hidden until it is shown. The Close button and accept() hide it without destroying it, so it can
 * be shown again.
 */
#include "CParticleItemDlg.h"

#include <QPushButton>

#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace particle_item_ids;

CParticleItemDlg::CParticleItemDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Particle Item"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    // In the table below each label and edit pair sits 18 units lower than the one before: edits
    // at 7, 25, 43 and so on. The eleventh edit ends at 187 + 12 = 199, above the buttons at 209.
    SizeInUnits(this, 220, 250);
    // The fields and the first two buttons do nothing yet; they stay unnamed.
    const CtlSpec rows[] = {
        {0, CtlKind::Static, "LifeTime", 7, 9, 60, 10},
        {0, CtlKind::Edit, "", 70, 7, 143, 12},
        {0, CtlKind::Static, "FirstNumber", 7, 27, 60, 10},
        {0, CtlKind::Edit, "", 70, 25, 143, 12},
        {0, CtlKind::Static, "Duration", 7, 45, 60, 10},
        {0, CtlKind::Edit, "", 70, 43, 143, 12},
        {0, CtlKind::Static, "MaxParticles", 7, 63, 60, 10},
        {0, CtlKind::Edit, "", 70, 61, 143, 12},
        {0, CtlKind::Static, "Position", 7, 81, 60, 10},
        {0, CtlKind::Edit, "", 70, 79, 143, 12},
        {0, CtlKind::Static, "Color", 7, 99, 60, 10},
        {0, CtlKind::Edit, "", 70, 97, 143, 12},
        {0, CtlKind::Static, "Fade", 7, 117, 60, 10},
        {0, CtlKind::Edit, "", 70, 115, 143, 12},
        {0, CtlKind::Static, "Velocity", 7, 135, 60, 10},
        {0, CtlKind::Edit, "", 70, 133, 143, 12},
        {0, CtlKind::Static, "Acceleration", 7, 153, 60, 10},
        {0, CtlKind::Edit, "", 70, 151, 143, 12},
        {0, CtlKind::Static, "Angle", 7, 171, 60, 10},
        {0, CtlKind::Edit, "", 70, 169, 143, 12},
        {0, CtlKind::Static, "Rotation", 7, 189, 60, 10},
        {0, CtlKind::Edit, "", 70, 187, 143, 12},
        {0, CtlKind::Button, "LoadSkin", 7, 209, 64, 14},
        {0, CtlKind::Button, "ItemPath", 78, 209, 64, 14},
        {IDC_PARTICLE_ITEM_CLOSE, CtlKind::Button, "Clsoe", 149, 209, 64, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    connect(qobject_cast<QPushButton *>(controls.at(IDC_PARTICLE_ITEM_CLOSE)), &QPushButton::clicked, this,
            &QWidget::hide);
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CParticleItemDlg::Create(QWidget *parent) {
    // The flags are passed on purpose: setParent with the parent alone would clear the window type
    // and embed the dialog in its parent as a child widget.
    setParent(parent, windowFlags() | Qt::Dialog);
    hide();
    return true;
}
