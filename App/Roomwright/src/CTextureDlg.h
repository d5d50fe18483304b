// The library's texture animation page: the images of one animation in playing order, its
// position, size and loop flag.
#pragma once

#include <QWidget>
#include <string>

#include "CResourceSelectDlg.h"
#include "TextureAnimationFile.h"

class CLibraryDlg;
class QCheckBox;
class QLineEdit;
class QListWidget;

class CTextureDlg : public QWidget {
    Q_OBJECT
public:
    explicit CTextureDlg(QWidget *parent = nullptr);
    bool Create(QWidget *parent, CLibraryDlg *owner);
    // Shows the animation of a file's text; a text without the root keeps the image lines.
    void LoadAnimation(const std::wstring &text);
    void OnAddImage();
    void OnRemoveImage();
    void OnMoveUp();
    void OnMoveDown();
    void OnSave();
    QListWidget *Images() const { return list_; }
    QLineEdit *Edit(int index) const { return edits_[index]; }
    QCheckBox *Loop() const { return loop_; }
    CResourceSelectDlg &Picker() { return picker_; }

private:
    void Swap(int row, int other);

    CLibraryDlg *owner_ = nullptr;
    QListWidget *list_ = nullptr;
    QLineEdit *edits_[4] = {};
    QCheckBox *loop_ = nullptr;
    CResourceSelectDlg picker_;
};
