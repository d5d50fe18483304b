/*
 * Builds a hidden page from a control table in the constructor; Create then puts it under its real
 * parent and lays it out in dialog units. No signal is connected here, so pressing a button or
 * choosing a view starts nothing.
 */
#include "CObjectEditDlg.h"

#include <QLineEdit>

#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace object_edit_ids;

CObjectEditDlg::CObjectEditDlg(QWidget *parent) : QWidget(parent) {
    SizeInUnits(this, 302, 271, false);
    const CtlSpec rows[] = {
        {IDC_OBJECT_LOAD, CtlKind::Button, "ImageLoad", 7, 7, 60, 14},
        {IDC_OBJECT_SAVE, CtlKind::Button, "Save", 235, 250, 60, 14},
        {0, CtlKind::Static, "ViewSelect", 7, 29, 40, 10},
        {IDC_OBJECT_VIEW, CtlKind::DropList, "", 50, 27, 100, 12},
        {0, CtlKind::Static, "Path", 7, 47, 40, 10},
        {IDC_OBJECT_PATH, CtlKind::Edit, "", 50, 45, 245, 12},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    // The path can be selected and copied but not typed over.
    qobject_cast<QLineEdit *>(controls.at(IDC_OBJECT_PATH))->setReadOnly(true);
    hide();
}

bool CObjectEditDlg::Create(QWidget *parent) {
    setParent(parent);
    LayOutWindow(this, LayoutUnits::Dialog);
    hide();
    return true;
}
