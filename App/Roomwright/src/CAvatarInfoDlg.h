// The mini-me window: edits the position, size and visibility of the small second view that
// the engine draws over the main view, and sends them.
#pragma once

#include <QDialog>
#include <string>

#include "ItemMessages.h"

class CRoomwrightDlg;
class QCheckBox;
class QLineEdit;

class CAvatarInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAvatarInfoDlg(QWidget *parent = nullptr);
    bool Create(CRoomwrightDlg *owner);
    // Binds and shows the settings; a null pointer does nothing.
    void SetInfo(rw::MiniMeSettings *settings);
    // Stores the texts, hides the window and sends the settings.
    void OnSet();

    void UpdateData(bool save);
    struct Texts {
        std::wstring PositionX, PositionY, SizeX, SizeY, SizeZ;
        bool Show = true;
    };
    Texts &Values() { return texts_; }

public slots:
    void accept() override {} // Enter is handled as Set

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CRoomwrightDlg *owner_ = nullptr;
    rw::MiniMeSettings *settings_ = nullptr;
    Texts texts_;
    QLineEdit *edits_[5] = {};
    QCheckBox *show_ = nullptr;
};
