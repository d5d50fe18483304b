/*
 * Lets the user choose one of three resolutions and one of two colour depths for full-screen mode.
 * SetInfo binds a settings object owned elsewhere and shows it, and OnSet writes the choices back
 * into that object and asks the owner to send it. Create has to come before SetInfo, because it
 * refills the combos and clears their selection.
 */
#include "CFullScreenInfo.h"

#include <QComboBox>
#include <QPushButton>

#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace full_screen_ids;

CFullScreenInfo::CFullScreenInfo(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("FullScreen"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 160, 74);
    // The captions share id 0 since they are never looked up; the four other ids are fetched from
    // the map below.
    const CtlSpec rows[] = {
        {0, CtlKind::Static, "ScreenSize", 8, 10, 44, 10},
        {IDC_SCREEN_SIZE, CtlKind::DropList, "", 56, 8, 96, 14},
        {0, CtlKind::Static, "PixelColor", 8, 30, 44, 10},
        {IDC_PIXEL_COLOR, CtlKind::DropList, "", 56, 28, 96, 14},
        {IDC_FULL_SCREEN_SET, CtlKind::Button, "Set", 48, 52, 50, 14},
        {IDC_FULL_SCREEN_CLOSE, CtlKind::Button, "Close", 102, 52, 50, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    screenSize_ = qobject_cast<QComboBox *>(controls.at(IDC_SCREEN_SIZE));
    pixelColor_ = qobject_cast<QComboBox *>(controls.at(IDC_PIXEL_COLOR));
    auto *set = qobject_cast<QPushButton *>(controls.at(IDC_FULL_SCREEN_SET));
    auto *close = qobject_cast<QPushButton *>(controls.at(IDC_FULL_SCREEN_CLOSE));
    connect(set, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CFullScreenInfo::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    OnInitDialog();
    hide();
    return true;
}

bool CFullScreenInfo::OnInitDialog() {
    screenSize_->clear();
    screenSize_->addItems({QStringLiteral("800*600 screen"), QStringLiteral("960*600 screen"),
                           QStringLiteral("1024*768 screen")});
    pixelColor_->clear();
    pixelColor_->addItems({QStringLiteral("16 pixel color"), QStringLiteral("32 pixel color")});
    // Nothing is selected until SetInfo supplies values.
    screenSize_->setCurrentIndex(-1);
    pixelColor_->setCurrentIndex(-1);
    return true;
}

// Keeps the pointer, so the settings must outlive their use here. Any depth other than 16 is shown
// as 32. The height is corrected in the bound object to fit the width: 960 by 720 becomes 960 by
// 600. Another width, such as 1280, leaves the height and the size combo unchanged.
void CFullScreenInfo::SetInfo(rw::FullScreenSettings *settings) {
    if (!settings)
        return;
    settings_ = settings;
    pixelColor_->setCurrentIndex(settings->ColorBit == 16 ? 0 : 1);
    if (settings->Width == 800 || settings->Width == 960) {
        settings->Height = 600;
        screenSize_->setCurrentIndex(settings->Width == 800 ? 0 : 1);
    } else if (settings->Width == 1024) {
        settings->Height = 768;
        screenSize_->setCurrentIndex(2);
    }
}

// With no size selected, width and height stay as they are and are still sent. With no depth
// selected, 32 is stored.
void CFullScreenInfo::OnSet() {
    if (!owner_ || !settings_)
        return;
    settings_->ColorBit = pixelColor_->currentIndex() == 0 ? 16 : 32;
    switch (screenSize_->currentIndex()) {
    case 0:
        settings_->Width = 800;
        settings_->Height = 600;
        break;
    case 1:
        settings_->Width = 960;
        settings_->Height = 600;
        break;
    case 2:
        settings_->Width = 1024;
        settings_->Height = 768;
        break;
    default:
        break;
    }
    owner_->SendFullScreenInfo();
}
