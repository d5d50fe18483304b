#include "CAvatarInfoDlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CRoomwrightDlg.h"
#include "DialogUnits.h"
#include "FormatText.h"
#include "WindowIds.h"

using namespace avatar_info_ids;

namespace {
std::wstring G(float v) {
    return FormatText(L"%g", static_cast<double>(v));
}
} // namespace

CAvatarInfoDlg::CAvatarInfoDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("MiniMe"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 150, 118);
    struct Field {
        int id;
        const char *label;
        bool percent;
    } fields[] = {{IDC_POSITION_X, "PositionX", false},
                  {IDC_POSITION_Y, "PositionY", false},
                  {IDC_SIZE_X, "SizeX", true},
                  {IDC_SIZE_Y, "SizeY", true},
                  {IDC_SIZE_Z, "SizeZ", true}};
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(QString::fromLatin1(fields[i].label), this);
        PlaceInUnits(label, 8, 10 + i * 16, 40, 10);
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(QString::number(fields[i].id));
        PlaceInUnits(edits_[i], 52, 8 + i * 16, 60, 12);
        if (fields[i].percent) {
            auto *unit = new QLabel(QStringLiteral("%"), this);
            PlaceInUnits(unit, 116, 10 + i * 16, 12, 10);
        }
    }
    show_ = new QCheckBox(QStringLiteral("ShowMiniMe"), this);
    show_->setObjectName(QString::number(IDC_SHOW_AVATAR));
    PlaceInUnits(show_, 8, 88, 70, 10);
    auto *set = new QPushButton(QStringLiteral("Set"), this);
    set->setObjectName(QString::number(IDC_AVATAR_SET));
    set->setAutoDefault(false);
    PlaceInUnits(set, 40, 100, 50, 14);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(IDC_AVATAR_CLOSE));
    close->setAutoDefault(false);
    PlaceInUnits(close, 94, 100, 50, 14);
    connect(set, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CAvatarInfoDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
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
    settings_ = settings;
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
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnSet();
        return;
    }
    QDialog::keyPressEvent(event);
}
