#include "CObjectEditDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "WindowIds.h"

using namespace object_edit_ids;

CObjectEditDlg::CObjectEditDlg(QWidget *parent) : QWidget(parent) {
    SizeInUnits(this, 302, 271, false);
    auto *load = new QPushButton(QStringLiteral("ImageLoad"), this);
    load->setObjectName(QString::number(IDC_OBJECT_LOAD));
    PlaceInUnits(load, 7, 7, 60, 14);
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QString::number(IDC_OBJECT_SAVE));
    PlaceInUnits(save, 235, 250, 60, 14);
    auto *viewLabel = new QLabel(QStringLiteral("ViewSelect"), this);
    PlaceInUnits(viewLabel, 7, 29, 40, 10);
    auto *view = new QComboBox(this);
    view->setObjectName(QString::number(IDC_OBJECT_VIEW));
    PlaceInUnits(view, 50, 27, 100, 12);
    auto *pathLabel = new QLabel(QStringLiteral("Path"), this);
    PlaceInUnits(pathLabel, 7, 47, 40, 10);
    auto *path = new QLineEdit(this);
    path->setObjectName(QString::number(IDC_OBJECT_PATH));
    path->setReadOnly(true);
    PlaceInUnits(path, 50, 45, 245, 12);
    for (QPushButton *button : {load, save})
        button->setAutoDefault(false);
    hide();
}

bool CObjectEditDlg::Create(QWidget *parent) {
    setParent(parent);
    LayOutWindow(this, LayoutUnits::Dialog);
    hide();
    return true;
}
