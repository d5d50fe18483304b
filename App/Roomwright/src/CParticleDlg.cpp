/*
 * Shows a script as editable text and hands it back on Save. Text comes in through SetScript and
 * goes out through OnSave to the owner given to Create; script_ holds the text last set or saved,
 * not the typing in between.
 */
#include "CParticleDlg.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "CLibraryDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace particle_ids;

CParticleDlg::CParticleDlg(QWidget *parent) : QWidget(parent) {
    SizeInUnits(this, 302, 264, false);
    const CtlSpec rows[] = {
        {IDC_PARTICLE_SCRIPT, CtlKind::Text, "", 7, 7, 288, 230},
        {IDC_PARTICLE_SAVE, CtlKind::Button, "Save", 235, 243, 60, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    edit_ = qobject_cast<QPlainTextEdit *>(controls.at(IDC_PARTICLE_SCRIPT));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *save = qobject_cast<QPushButton *>(controls.at(IDC_PARTICLE_SAVE));
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    // Starting a running timer begins its 50 ms again, so several quick SetScript calls end in one
    // repaint.
    repaint_.setSingleShot(true);
    repaint_.setInterval(50);
    connect(&repaint_, &QTimer::timeout, this, [this] { update(); });
    hide();
}

bool CParticleDlg::Create(QWidget *parent, CLibraryDlg *owner) {
    owner_ = owner;
    setParent(parent);
    LayOutWindow(this, LayoutUnits::Dialog);
    item_.Create(this);
    // Puts centre on centre: with the page's centre at global (500, 400), a 300 by 200 dialog
    // moves to (351, 301).
    item_.move(mapToGlobal(rect().center()) - item_.rect().center());
    hide();
    return true;
}

void CParticleDlg::SetScript(const std::wstring &text) {
    script_ = text;
    edit_->setPlainText(QString::fromStdWString(script_));
    repaint_.start();
}

void CParticleDlg::OnSave() {
    script_ = edit_->toPlainText().toStdWString();
    if (owner_)
        owner_->SaveParticleScript(script_);
}

void CParticleDlg::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape)
        return; // Esc never leaves the page
    QWidget::keyPressEvent(event);
}
