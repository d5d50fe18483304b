// The library's preview page: a second engine control of its own, in play mode, that shows
// the selected map, mesh and animations.
#pragma once

#include <QWidget>
#include <string>

#include "CStagecasterctrl1.h"
#include "LibraryPreview.h"

class CRoomwrightDlg;

class CObjectLib : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1290;
    explicit CObjectLib(QWidget *parent = nullptr);
    ~CObjectLib() override;
    // Keeps the owner, attaches the engine control and gives it its first message.
    bool Create(QWidget *parent, CRoomwrightDlg *owner);
    // Sends the reset and the preview scripts; nothing without an owner.
    void ShowPreview(const rw::PreviewPaths &paths, const std::wstring &style);
    CStagecasterctrl1 &Control() { return control_; }

protected:
    // The engine's view follows the page: it draws only while the page is shown.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    CRoomwrightDlg *owner_ = nullptr;
    CStagecasterctrl1 control_;
};
