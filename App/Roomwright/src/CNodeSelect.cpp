#include "CNodeSelect.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ActionEditing.h"
#include "CRoomwrightDlg.h"
#include "DialogUnits.h"
#include "FormatText.h"
#include "WindowIds.h"
#include "vocab/ActionMethods.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

using namespace node_select_ids;

CNodeSelect::CNodeSelect(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("SetItem"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 250, 160);
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(IDC_NODE_LIST));
    PlaceInUnits(list_, 7, 7, 120, 100);
    auto *aliasLabel = new QLabel(QStringLiteral("Alias"), this);
    PlaceInUnits(aliasLabel, 134, 9, 30, 10);
    alias_ = new QLineEdit(this);
    alias_->setObjectName(QString::number(IDC_NODE_ALIAS));
    PlaceInUnits(alias_, 166, 7, 77, 12);
    const struct {
        int id;
        const char *label;
    } fields[9] = {
        {IDC_NODE_POSX, "PosX"},       {IDC_NODE_POSY, "PosY"},       {IDC_NODE_POSZ, "PosZ"},
        {IDC_NODE_SIZEX, "SizeX"},     {IDC_NODE_SIZEY, "SizeY"},     {IDC_NODE_SIZEZ, "SizeZ"},
        {IDC_NODE_ROTATEX, "RotateX"}, {IDC_NODE_ROTATEY, "RotateY"}, {IDC_NODE_ROTATEZ, "RotateZ"}};
    for (int i = 0; i < 9; ++i) {
        auto *label = new QLabel(QString::fromLatin1(fields[i].label), this);
        PlaceInUnits(label, 134, 26 + i * 14, 32, 10);
        values_[i] = new QLineEdit(this);
        values_[i]->setObjectName(QString::number(fields[i].id));
        PlaceInUnits(values_[i], 166, 24 + i * 14, 77, 12);
    }
    auto *set = new QPushButton(QStringLiteral("SetItem"), this);
    set->setObjectName(QString::number(IDC_NODE_SET));
    set->setAutoDefault(false);
    PlaceInUnits(set, 7, 140, 60, 14);
    connect(set, &QPushButton::clicked, this, [this] { OnSetItem(); });
    connect(list_, &QListWidget::itemClicked, this, [this] { OnSelchangeCandidate(); });
    LayOutWindow(this, LayoutUnits::Dialog);
}

int CNodeSelect::DoModalFor(const NodeSelection &request,
                            const std::vector<std::unique_ptr<NodeCandidate>> *candidates) {
    request_ = &request;
    candidates_ = candidates;
    OnInitDialog();
    return exec();
}

bool CNodeSelect::OnInitDialog() {
    message_.Create(this);
    message_.show();
    if (request_)
        ShowSelection(*request_, candidates_);
    return true;
}

void CNodeSelect::ShowSelection(const NodeSelection &request,
                                const std::vector<std::unique_ptr<NodeCandidate>> *candidates) {
    copy_ = request;
    list_->clear();
    setWindowTitle(QString::fromStdWString(FormatText(L"SetItem - (%s)", Sz(request.Method))));
    const bool loading =
        MethodOf(request.Method) == Method::LoadItem || MethodOf(request.Method) == Method::ActorLoad;
    if (candidates)
        for (const auto &c : *candidates)
            list_->addItem(QString::fromStdWString(FormatText(L"%s  [%d]", Sz(c->Alias), c->Id)));
    if (loading) {
        if (list_->count() == 0)
            list_->addItem(QStringLiteral("NONE"));
        list_->setCurrentRow(0);
        list_->setEnabled(false);
        alias_->setEnabled(true);
        alias_->clear();
    } else {
        list_->setCurrentRow(0);
        list_->setEnabled(true);
        alias_->setEnabled(false);
        alias_->setText(list_->count() > 0 ? list_->item(0)->text() : QString());
    }
    EnableFields(request);
}

void CNodeSelect::EnableFields(const NodeSelection &request) {
    message_.SetMessage(L"NONE");
    const char *const starts[9] = {"0", "0", "0", "100", "100", "100", "0", "0", "0"};
    for (int i = 0; i < 9; ++i)
        values_[i]->setText(QString::fromLatin1(starts[i]));
    const int edits = rw::NodeSelectEdits(request.Method);
    for (int i = 0; i < 9; ++i)
        values_[i]->setEnabled((edits & (i < 3 ? 1 : i < 6 ? 2 : 4)) != 0);
}

void CNodeSelect::OnSelchangeCandidate() {
    if (QListWidgetItem *item = list_->currentItem())
        alias_->setText(item->text());
}

void CNodeSelect::OnSetItem() {
    message_.SetMessage(L"");
    const std::wstring alias = alias_->text().toStdWString();
    if (alias.empty()) {
        message_.SetMessage(L"Alias Empty!");
        return;
    }
    float *targets[9] = {&copy_.Position[0], &copy_.Position[1], &copy_.Position[2],
                         &copy_.Size[0],     &copy_.Size[1],     &copy_.Size[2],
                         &copy_.Rotation[0], &copy_.Rotation[1], &copy_.Rotation[2]};
    for (int i = 0; i < 9; ++i)
        *targets[i] = TextToFloat(values_[i]->text().toStdWString());
    if (owner_)
        owner_->ApplyNodeSelection(copy_, list_->currentRow(), alias);
    reject();
}

void CNodeSelect::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnSetItem();
        return;
    }
    QDialog::keyPressEvent(event);
}
