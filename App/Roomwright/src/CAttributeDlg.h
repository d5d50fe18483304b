// The dialog and control attribute editor: edits a Dialog item's colour and Alpha and every
// attribute and skin entry of its controls. Set Attribute stores the edits with an undo entry
// and sends the whole dialog to the engine; skin changes go straight into the document.
#pragma once

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <map>
#include <string>

#include "CImageDlg.h"
#include "DialogAttributeEdit.h"
#include "ItemRecord.h"

class CRoomwrightDlg;

class CAttributeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAttributeDlg(QWidget *parent = nullptr);
    bool Create(CRoomwrightDlg *owner);

    // Loads a Dialog item (null: nothing) and shows its control at `index`; a dialog without
    // controls is reported and leaves the window hidden.
    void OpenDialogItem(ItemRecord *item, int index);
    // Sends a Dialog item with all its controls to the engine; any other item is not sent.
    void SendDialogXml(const ItemRecord *item);
    void SelectCtrl(int index);
    void ShowSkinEntry(int element);
    void OnUseSelectSkin();
    void OnSkinImage();
    void ApplyCtrlAttributes(int index);
    // Close: forgets the edited item and hides the window.
    void OnClose();
    void UpdateData(bool save);

    ItemRecord *EditedItem() const { return edited_; }
    int EditedDialogId() const { return dialogId_; }
    const ItemRecord &ItemSnapshot() const { return itemSnapshot_; }
    const CtrlRecord &CtrlSnapshot() const { return ctrlSnapshot_; }
    // The swatch colours (0x00BBGGRR) and their rectangles in client pixels.
    uint32_t Colour(int swatch) const { return colours_[swatch]; }
    QRect SwatchRect(int swatch) const;
    CImageDlg &Preview() { return preview_; }

    QWidget *Control(int id) const;
    template <class T> T *ControlAs(int id) const { return qobject_cast<T *>(Control(id)); }
    std::wstring &Text(int id) { return texts_[id]; }

public slots:
    void accept() override {} // Enter never closes the window
    void reject() override;   // the system close: as Close

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CtrlRecord *SelectedCtrl() const;
    int SelectedElement() const;
    void OnEditChange(int id);
    void OnAlphaChange();
    void OnSkinRectChange();

    CRoomwrightDlg *owner_ = nullptr;
    ItemRecord *edited_ = nullptr;
    int dialogId_ = -1;
    ItemRecord itemSnapshot_;
    CtrlRecord ctrlSnapshot_;
    uint32_t colours_[rw::kSwatchCount] = {};
    // Whether the font list shows the control's own font or an entry the author chose since.
    bool fontListChoice_ = false;
    bool filling_ = false;
    std::map<int, QWidget *> controls_;
    std::map<int, std::wstring> texts_;
    CImageDlg preview_;
};
