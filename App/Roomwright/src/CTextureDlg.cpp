#include "CTextureDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "CLibraryDlg.h"
#include "CRoomwrightDlg.h"
#include "DialogUnits.h"
#include "FormatText.h"
#include "WindowIds.h"

using namespace texture_ids;

CTextureDlg::CTextureDlg(QWidget *parent) : QWidget(parent), picker_(this) {
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(IDC_IMAGE_LIST));
    PlaceInUnits(list_, 7, 7, 180, 200);
    const struct {
        int id;
        const char *label;
    } fields[] = {{IDC_IMAGE_POSX, "PositionX"},
                  {IDC_IMAGE_POSY, "PositionY"},
                  {IDC_IMAGE_POSZ, "PositionZ"},
                  {IDC_IMAGE_SIZEX, "SizeX"}};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(QString::fromLatin1(fields[i].label), this);
        PlaceInUnits(label, 195, 9 + i * 18, 40, 10);
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(QString::number(fields[i].id));
        PlaceInUnits(edits_[i], 236, 7 + i * 18, 44, 12);
    }
    auto *percent = new QLabel(QStringLiteral("%"), this);
    PlaceInUnits(percent, 283, 9 + 3 * 18, 10, 10);
    loop_ = new QCheckBox(QStringLiteral("Loop"), this);
    loop_->setObjectName(QString::number(IDC_LOOP));
    PlaceInUnits(loop_, 195, 82, 60, 10);
    const struct {
        int id;
        QString text;
        void (CTextureDlg::*handler)();
        int x, y;
    } buttons[] = {{IDC_ADD_IMAGE, QStringLiteral("+"), &CTextureDlg::OnAddImage, 7, 212},
                   {IDC_REMOVE_IMAGE, QStringLiteral("-"), &CTextureDlg::OnRemoveImage, 52, 212},
                   {IDC_MOVE_UP, QStringLiteral("\u25B2"), &CTextureDlg::OnMoveUp, 97, 212},
                   {IDC_MOVE_DOWN, QStringLiteral("\u25BC"), &CTextureDlg::OnMoveDown, 142, 212},
                   {IDC_TEXTURE_SAVE, QStringLiteral("Save"), &CTextureDlg::OnSave, 195, 212}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(b.text, this);
        button->setObjectName(QString::number(b.id));
        PlaceInUnits(button, b.x, b.y, 42, 14);
        button->setAutoDefault(false);
        auto handler = b.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
    hide();
}

bool CTextureDlg::Create(QWidget *parent, CLibraryDlg *owner) {
    owner_ = owner;
    setParent(parent);
    LayOutWindow(this, LayoutUnits::Dialog);
    hide();
    return true;
}

void CTextureDlg::LoadAnimation(const std::wstring &text) {
    rw::TextureAnimation a;
    const bool found = rw::ReadTextureAnimation(text, a);
    const float values[4] = {a.X, a.Y, a.Z, a.Size};
    for (int i = 0; i < 4; ++i)
        edits_[i]->setText(QString::fromStdWString(FormatText(L"%g", static_cast<double>(values[i]))));
    loop_->setChecked(a.Loop);
    if (!found)
        return;
    list_->clear();
    for (const std::wstring &image : a.Images)
        list_->addItem(QString::fromStdWString(image));
    list_->setCurrentRow(0);
}

void CTextureDlg::OnAddImage() {
    if (!owner_)
        return;
    picker_.RequestedKind = 4;
    picker_.StyleAlias = owner_->StyleAlias();
    picker_.DoModal();
    if (!picker_.OkFlag)
        return;
    for (const std::wstring &name : picker_.ChosenNames)
        if (name != L"NONE")
            list_->addItem(QString::fromStdWString(FormatText(L"\\Texture\\Img\\%s", Sz(name))));
    list_->setCurrentRow(0);
}

void CTextureDlg::OnRemoveImage() {
    const int row = list_->currentRow();
    if (row < 0)
        return;
    delete list_->takeItem(row);
    list_->setCurrentRow(row < list_->count() ? row : std::max(0, row - 1));
}

void CTextureDlg::Swap(int row, int other) {
    QListWidgetItem *item = list_->takeItem(row);
    list_->insertItem(other, item);
    list_->setCurrentRow(other);
}

void CTextureDlg::OnMoveUp() {
    const int row = list_->currentRow();
    if (row > 0)
        Swap(row, row - 1);
}

void CTextureDlg::OnMoveDown() {
    const int row = list_->currentRow();
    if (row >= 0 && row + 1 < list_->count())
        Swap(row, row + 1);
}

void CTextureDlg::OnSave() {
    if (!owner_)
        return;
    rw::TextureAnimation a;
    a.X = TextToFloat(edits_[0]->text().toStdWString());
    a.Y = TextToFloat(edits_[1]->text().toStdWString());
    a.Z = TextToFloat(edits_[2]->text().toStdWString());
    a.Size = TextToFloat(edits_[3]->text().toStdWString());
    a.Loop = loop_->isChecked();
    for (int i = 0; i < list_->count(); ++i)
        a.Images.push_back(list_->item(i)->text().toStdWString());
    owner_->SaveTextureAnimation(a);
}
