/*
 * Hosts an engine control inside a page and drives it with scripts and window messages. Create has
 * to run before ShowPreview: it sets the owner, attaches the control, turns its events on and
 * sends the start script.
 */
#include "CObjectLib.h"

#include "CRoomwrightDlg.h"
#include "WinMessages.h"

CObjectLib::CObjectLib(QWidget *parent) : QWidget(parent), control_(this) {
    control_.setObjectName(QString::number(kControlId));
    // Raised events run only after they are echoed back.
    control_.Events().SpaceAction = [this](const std::wstring &xml) { control_.ResetView(xml, nullptr); };
}

CObjectLib::~CObjectLib() {
    if (control_.HasControl())
        control_.DestroyView();
}

bool CObjectLib::Create(QWidget *parent, CRoomwrightDlg *owner) {
    owner_ = owner;
    setParent(parent);
    // The check keeps a second Create from attaching another control over the first.
    if (!control_.HasControl())
        control_.Attach(CreateEngineControl());
    control_.EnableEvent(TRUE);
    control_.ResetView(rw::PreviewStartScript(), nullptr);
    return true;
}

void CObjectLib::ShowPreview(const rw::PreviewPaths &paths, const std::wstring &style) {
    if (!owner_)
        return;
    // The geometry is set first because the preview script below carries the control's width and
    // height.
    control_.setGeometry(rect());
    control_.ResetView(rw::PreviewResetScript(), nullptr);
    control_.ResetView(rw::PreviewScript(paths, style, control_.width(), control_.height()), nullptr);
}

void CObjectLib::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    control_.PostMessageToControl(rw::kWmShowWindow, 1, 0);
}

void CObjectLib::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    control_.PostMessageToControl(rw::kWmShowWindow, 0, 0);
}
