/*
 * Edits one texture animation: an ordered list of image paths beside four numbers and a loop flag.
 * The owner passes a file's text to LoadAnimation, the user changes the widgets, and OnSave
 * gathers them into a record that goes back to the owner. The widgets themselves hold the working
 * state, so there is no separate model to keep in step. Create must run before adding or saving
 * has an effect, since both return at once without an owner.
 */
#include "CTextureDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "CLibraryDlg.h"
#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "FormatText.h"
#include "WindowIds.h"

using namespace texture_ids;

CTextureDlg::CTextureDlg(QWidget *parent) : QWidget(parent), picker_(this) {
    const CtlSpec rows[] = {
        {IDC_IMAGE_LIST, CtlKind::List, "", 7, 7, 180, 200},
        {0, CtlKind::Static, "PositionX", 195, 9, 40, 10},
        {IDC_IMAGE_POSX, CtlKind::Edit, "", 236, 7, 44, 12},
        {0, CtlKind::Static, "PositionY", 195, 27, 40, 10},
        {IDC_IMAGE_POSY, CtlKind::Edit, "", 236, 25, 44, 12},
        {0, CtlKind::Static, "PositionZ", 195, 45, 40, 10},
        {IDC_IMAGE_POSZ, CtlKind::Edit, "", 236, 43, 44, 12},
        {0, CtlKind::Static, "SizeX", 195, 63, 40, 10},
        {IDC_IMAGE_SIZEX, CtlKind::Edit, "", 236, 61, 44, 12},
        {0, CtlKind::Static, "%", 283, 63, 10, 10},
        {IDC_LOOP, CtlKind::Check, "Loop", 195, 82, 60, 10},
        {IDC_ADD_IMAGE, CtlKind::Button, "+", 7, 212, 42, 14},
        {IDC_REMOVE_IMAGE, CtlKind::Button, "-", 52, 212, 42, 14},
        {IDC_MOVE_UP, CtlKind::Button, "\u25B2", 97, 212, 42, 14},
        {IDC_MOVE_DOWN, CtlKind::Button, "\u25BC", 142, 212, 42, 14},
        {IDC_TEXTURE_SAVE, CtlKind::Button, "Save", 195, 212, 42, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    list_ = qobject_cast<QListWidget *>(controls.at(IDC_IMAGE_LIST));
    // This order fixes the meaning of the indices in edits_: X, Y, Z, then size. LoadAnimation and
    // OnSave rely on it.
    const int fields[] = {IDC_IMAGE_POSX, IDC_IMAGE_POSY, IDC_IMAGE_POSZ, IDC_IMAGE_SIZEX};
    for (int i = 0; i < 4; ++i)
        edits_[i] = qobject_cast<QLineEdit *>(controls.at(fields[i]));
    loop_ = qobject_cast<QCheckBox *>(controls.at(IDC_LOOP));
    const struct {
        int id;
        void (CTextureDlg::*handler)();
    } buttons[] = {{IDC_ADD_IMAGE, &CTextureDlg::OnAddImage},
                   {IDC_REMOVE_IMAGE, &CTextureDlg::OnRemoveImage},
                   {IDC_MOVE_UP, &CTextureDlg::OnMoveUp},
                   {IDC_MOVE_DOWN, &CTextureDlg::OnMoveDown},
                   {IDC_TEXTURE_SAVE, &CTextureDlg::OnSave}};
    for (const auto &b : buttons) {
        // The lambda keeps its own copy of the member pointer, since the button table is gone once
        // the constructor returns.
        auto handler = b.handler;
        connect(qobject_cast<QPushButton *>(controls.at(b.id)), &QPushButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    }
    hide();
}

bool CTextureDlg::Create(QWidget *parent, CLibraryDlg *owner) {
    owner_ = owner;
    setParent(parent);
    // Laid out only after setParent, because the units are measured with the window's font, which
    // can be inherited from the new parent.
    LayOutWindow(this, LayoutUnits::Dialog);
    hide();
    return true;
}

void CTextureDlg::LoadAnimation(const std::wstring &text) {
    rw::TextureAnimation a;
    const bool found = rw::ReadTextureAnimation(text, a);
    const float values[4] = {a.X, a.Y, a.Z, a.Size};
    // %g prints at most six significant digits, so a float 0.1 shows as 0.1 and not as
    // 0.100000001.
    for (int i = 0; i < 4; ++i)
        edits_[i]->setText(QString::fromStdWString(FormatText(L"%g", static_cast<double>(values[i]))));
    loop_->setChecked(a.Loop);
    // By now the edits and the loop box have already been set from the record; only the image list
    // is left as it was.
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
    // Chosen names are appended after the existing images with the texture folder in front; the
    // entry "NONE" stands for no image and is skipped.
    for (const std::wstring &name : picker_.ChosenNames)
        if (name != L"NONE")
            list_->addItem(QString::fromStdWString(FormatText(L"\\Texture\\Img\\%s", Sz(name))));
    list_->setCurrentRow(0);
}

void CTextureDlg::OnRemoveImage() {
    const int row = list_->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership to the caller, so the item has to be deleted here.
    delete list_->takeItem(row);
    // Selects the row that moved up into the gap, or the new last row. With three rows, removing
    // row 2 leaves two and selects row 1.
    list_->setCurrentRow(row < list_->count() ? row : std::max(0, row - 1));
}

// Taking the item out shifts the later rows up by one, and for neighbours inserting at the other
// index is then right both ways. From A B C, Swap(0, 1) leaves B C and inserts A at 1, giving B A
// C. The selection follows the moved item, so repeated presses keep moving it.
void CTextureDlg::Swap(int row, int other) {
    QListWidgetItem *item = list_->takeItem(row);
    list_->insertItem(other, item);
    list_->setCurrentRow(other);
}

void CTextureDlg::OnMoveUp() {
    const int row = list_->currentRow();
    // Also false for -1, when nothing is selected.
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
    // Row order becomes the order of the images in the saved record.
    for (int i = 0; i < list_->count(); ++i)
        a.Images.push_back(list_->item(i)->text().toStdWString());
    owner_->SaveTextureAnimation(a);
}
