// The full-screen window: edits the resolution and colour depth of the engine's full-screen
// mode and sends them.
#pragma once

#include <QDialog>

#include "ItemMessages.h"

class CRoomwrightDlg;
class QComboBox;

class CFullScreenInfo : public QDialog {
    Q_OBJECT
public:
    explicit CFullScreenInfo(QWidget *parent = nullptr);
    bool Create(CRoomwrightDlg *owner);
    bool OnInitDialog();
    // Binds and shows the settings; a null pointer does nothing.
    void SetInfo(rw::FullScreenSettings *settings);
    // Stores the choices and sends the settings; the window stays open.
    void OnSet();
    QComboBox *ScreenSize() const { return screenSize_; }
    QComboBox *PixelColor() const { return pixelColor_; }

public slots:
    void accept() override {}
    void reject() override { hide(); }

private:
    CRoomwrightDlg *owner_ = nullptr;
    rw::FullScreenSettings *settings_ = nullptr;
    QComboBox *screenSize_ = nullptr;
    QComboBox *pixelColor_ = nullptr;
};
