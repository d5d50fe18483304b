#include "CObjectEditDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "WindowIds.h"

using namespace object_edit_ids;

CObjectEditDlg::CObjectEditDlg(QWidget *parent) : QWidget(parent) {
    resize(DialogUnits(0, 0, 302, 271).size());
    auto *load = new QPushButton(QStringLiteral("ImageLoad"), this);
    load->setObjectName(QString::number(IDC_OBJECT_LOAD));
    load->setGeometry(DialogUnits(7, 7, 60, 14));
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QString::number(IDC_OBJECT_SAVE));
    save->setGeometry(DialogUnits(235, 250, 60, 14));
    auto *viewLabel = new QLabel(QStringLiteral("ViewSelect"), this);
    viewLabel->setGeometry(DialogUnits(7, 29, 40, 10));
    auto *view = new QComboBox(this);
    view->setObjectName(QString::number(IDC_OBJECT_VIEW));
    view->setGeometry(DialogUnits(50, 27, 100, 12));
    auto *pathLabel = new QLabel(QStringLiteral("Path"), this);
    pathLabel->setGeometry(DialogUnits(7, 47, 40, 10));
    auto *path = new QLineEdit(this);
    path->setObjectName(QString::number(IDC_OBJECT_PATH));
    path->setReadOnly(true);
    path->setGeometry(DialogUnits(50, 45, 245, 12));
    for (QPushButton *button : {load, save})
        button->setAutoDefault(false);
    hide();
}

bool CObjectEditDlg::Create(QWidget *parent) {
    setParent(parent);
    hide();
    return true;
}
