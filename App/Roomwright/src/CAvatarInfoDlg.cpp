/*
 * Edits a MiniMeSettings record through text boxes. SetInfo keeps a pointer to the record and
 * formats its values into texts_, UpdateData moves those texts to or from the widgets, and OnSet
 * parses them back into the record, hides the window and has the owner send it. Create must supply
 * the owner first, or OnSet stores the values without sending them.
 */
#include "CAvatarInfoDlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "FormatText.h"
#include "WindowIds.h"

using namespace avatar_info_ids;

namespace {
// With %g trailing zeros vanish, so 100.0 shows as "100" and 0.5 as "0.5"; six significant digits
// remain.
std::wstring G(float v) {
    return FormatText(L"%g", static_cast<double>(v));
}
} // namespace

CAvatarInfoDlg::CAvatarInfoDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("MiniMe"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 150, 118);
    const CtlSpec rows[] = {
        {0, CtlKind::Static, "PositionX", 8, 10, 40, 10},
        {IDC_POSITION_X, CtlKind::Edit, "", 52, 8, 60, 12},
        {0, CtlKind::Static, "PositionY", 8, 26, 40, 10},
        {IDC_POSITION_Y, CtlKind::Edit, "", 52, 24, 60, 12},
        {0, CtlKind::Static, "SizeX", 8, 42, 40, 10},
        {IDC_SIZE_X, CtlKind::Edit, "", 52, 40, 60, 12},
        {0, CtlKind::Static, "%", 116, 42, 12, 10},
        {0, CtlKind::Static, "SizeY", 8, 58, 40, 10},
        {IDC_SIZE_Y, CtlKind::Edit, "", 52, 56, 60, 12},
        {0, CtlKind::Static, "%", 116, 58, 12, 10},
        {0, CtlKind::Static, "SizeZ", 8, 74, 40, 10},
        {IDC_SIZE_Z, CtlKind::Edit, "", 52, 72, 60, 12},
        {0, CtlKind::Static, "%", 116, 74, 12, 10},
        {IDC_SHOW_AVATAR, CtlKind::Check, "ShowMiniMe", 8, 88, 70, 10},
        {IDC_AVATAR_SET, CtlKind::Button, "Set", 40, 100, 50, 14},
        {IDC_AVATAR_CLOSE, CtlKind::Button, "Close", 94, 100, 50, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    // UpdateData pairs edits_ with the texts by position, so this order must match its array.
    const int fields[] = {IDC_POSITION_X, IDC_POSITION_Y, IDC_SIZE_X, IDC_SIZE_Y, IDC_SIZE_Z};
    for (int i = 0; i < 5; ++i)
        edits_[i] = qobject_cast<QLineEdit *>(controls.at(fields[i]));
    show_ = qobject_cast<QCheckBox *>(controls.at(IDC_SHOW_AVATAR));
    auto *set = qobject_cast<QPushButton *>(controls.at(IDC_AVATAR_SET));
    auto *close = qobject_cast<QPushButton *>(controls.at(IDC_AVATAR_CLOSE));
    connect(set, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CAvatarInfoDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    // The flags go in again because a plain setParent would clear the window type and embed the
    // dialog in its owner.
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

void CAvatarInfoDlg::UpdateData(bool save) {
    std::wstring *texts[5] = {&texts_.PositionX, &texts_.PositionY, &texts_.SizeX, &texts_.SizeY,
                              &texts_.SizeZ};
    for (int i = 0; i < 5; ++i) {
        if (save)
            *texts[i] = edits_[i]->text().toStdWString();
        else
            edits_[i]->setText(QString::fromStdWString(*texts[i]));
    }
    if (save)
        texts_.Show = show_->isChecked();
    else
        show_->setChecked(texts_.Show);
}

void CAvatarInfoDlg::SetInfo(rw::MiniMeSettings *settings) {
    if (!settings)
        return;
    // The record is kept by pointer and OnSet writes to it later, so it must outlive its use here.
    settings_ = settings;
    // No box shows the Z position; it is forced to this value here and again in OnSet.
    settings->ZPosition = -99.0f;
    texts_.PositionX = G(settings->XPosition);
    texts_.PositionY = G(settings->YPosition);
    texts_.SizeX = G(settings->XSize);
    texts_.SizeY = G(settings->YSize);
    texts_.SizeZ = G(settings->ZSize);
    texts_.Show = settings->Show;
    UpdateData(false);
}

void CAvatarInfoDlg::OnSet() {
    UpdateData(true);
    // With no record bound the texts are still read, but the window stays open and nothing is
    // sent.
    if (!settings_)
        return;
    settings_->ZPosition = -99.0f;
    settings_->XPosition = TextToFloat(texts_.PositionX);
    settings_->YPosition = TextToFloat(texts_.PositionY);
    settings_->XSize = TextToFloat(texts_.SizeX);
    settings_->YSize = TextToFloat(texts_.SizeY);
    settings_->ZSize = TextToFloat(texts_.SizeZ);
    settings_->Show = texts_.Show;
    hide();
    if (owner_)
        owner_->SendMiniMeInfo();
}

void CAvatarInfoDlg::keyPressEvent(QKeyEvent *event) {
    // Both Enter keys act as Set and stop here. Passed on, QDialog would click its default button
    // instead.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnSet();
        return;
    }
    QDialog::keyPressEvent(event);
}
