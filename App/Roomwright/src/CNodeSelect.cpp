/*
 * Fills a modal form from a request, lets the user pick a node or type an alias, and passes the
 * answer to the owner. DoModalFor stores the request, OnInitDialog sets up the warning strip, and
 * ShowSelection and EnableFields prepare the controls before exec starts. OnSetItem then writes
 * the nine number fields into copy_, the dialog's own copy of the request, and hands that over.
 * The result of exec does not tell an answer from a cancel; only the call of ApplyNodeSelection
 * does.
 */
#include "CNodeSelect.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ActionEditing.h"
#include "CRoomwrightDlg.h"
#include "ControlTable.h"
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
    const CtlSpec rows[] = {
        {IDC_NODE_LIST, CtlKind::List, "", 7, 7, 120, 100},
        {0, CtlKind::Static, "Alias", 134, 9, 30, 10},
        {IDC_NODE_ALIAS, CtlKind::Edit, "", 166, 7, 77, 12},
        {0, CtlKind::Static, "PosX", 134, 26, 32, 10},
        {IDC_NODE_POSX, CtlKind::Edit, "", 166, 24, 77, 12},
        {0, CtlKind::Static, "PosY", 134, 40, 32, 10},
        {IDC_NODE_POSY, CtlKind::Edit, "", 166, 38, 77, 12},
        {0, CtlKind::Static, "PosZ", 134, 54, 32, 10},
        {IDC_NODE_POSZ, CtlKind::Edit, "", 166, 52, 77, 12},
        {0, CtlKind::Static, "SizeX", 134, 68, 32, 10},
        {IDC_NODE_SIZEX, CtlKind::Edit, "", 166, 66, 77, 12},
        {0, CtlKind::Static, "SizeY", 134, 82, 32, 10},
        {IDC_NODE_SIZEY, CtlKind::Edit, "", 166, 80, 77, 12},
        {0, CtlKind::Static, "SizeZ", 134, 96, 32, 10},
        {IDC_NODE_SIZEZ, CtlKind::Edit, "", 166, 94, 77, 12},
        {0, CtlKind::Static, "RotateX", 134, 110, 32, 10},
        {IDC_NODE_ROTATEX, CtlKind::Edit, "", 166, 108, 77, 12},
        {0, CtlKind::Static, "RotateY", 134, 124, 32, 10},
        {IDC_NODE_ROTATEY, CtlKind::Edit, "", 166, 122, 77, 12},
        {0, CtlKind::Static, "RotateZ", 134, 138, 32, 10},
        {IDC_NODE_ROTATEZ, CtlKind::Edit, "", 166, 136, 77, 12},
        {IDC_NODE_SET, CtlKind::Button, "SetItem", 7, 140, 60, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    list_ = qobject_cast<QListWidget *>(controls.at(IDC_NODE_LIST));
    alias_ = qobject_cast<QLineEdit *>(controls.at(IDC_NODE_ALIAS));
    // The order is position, size, rotation, three axes each; EnableFields and OnSetItem rely on
    // it when they use the index.
    const int fields[9] = {IDC_NODE_POSX,    IDC_NODE_POSY,    IDC_NODE_POSZ,
                           IDC_NODE_SIZEX,   IDC_NODE_SIZEY,   IDC_NODE_SIZEZ,
                           IDC_NODE_ROTATEX, IDC_NODE_ROTATEY, IDC_NODE_ROTATEZ};
    for (int i = 0; i < 9; ++i)
        values_[i] = qobject_cast<QLineEdit *>(controls.at(fields[i]));
    auto *set = qobject_cast<QPushButton *>(controls.at(IDC_NODE_SET));
    connect(set, &QPushButton::clicked, this, [this] { OnSetItem(); });
    connect(list_, &QListWidget::itemClicked, this, [this] { OnSelchangeCandidate(); });
    LayOutWindow(this, LayoutUnits::Dialog);
}

// Both arguments are kept as pointers and must live until the form is filled. The candidates may
// be null, which leaves the list without nodes.
int CNodeSelect::DoModalFor(const NodeSelection &request,
                            const std::vector<std::unique_ptr<NodeCandidate>> *candidates) {
    request_ = &request;
    candidates_ = candidates;
    OnInitDialog();
    return exec();
}

bool CNodeSelect::OnInitDialog() {
    // The strip is created before ShowSelection, which ends by writing a message into it.
    // Repeating Create for each request also places it anew.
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
    // The loading methods make a new item, so its alias is typed and the list is locked; the
    // others choose an existing node, so the list is open and the alias locked.
    const bool loading =
        MethodOf(request.Method) == Method::LoadItem || MethodOf(request.Method) == Method::ActorLoad;
    if (candidates)
        for (const auto &c : *candidates)
            list_->addItem(QString::fromStdWString(FormatText(L"%s  [%d]", Sz(c->Alias), c->Id)));
    if (loading) {
        // Gives the locked list a row to show. Row 0 is then sent with the answer although no
        // candidate stands behind it.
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
        // The alias is the whole line of the list, so alias lamp with id 12 gives "lamp  [12]".
        // With no candidates it stays empty, and OnSetItem refuses to send.
        alias_->setText(list_->count() > 0 ? list_->item(0)->text() : QString());
    }
    EnableFields(request);
}

void CNodeSelect::EnableFields(const NodeSelection &request) {
    message_.SetMessage(L"NONE");
    const char *const starts[9] = {"0", "0", "0", "100", "100", "100", "0", "0", "0"};
    for (int i = 0; i < 9; ++i)
        values_[i]->setText(QString::fromLatin1(starts[i]));
    // The result is a set of bits: 1 opens position, 2 size, 4 rotation. For 5, field 4 (SizeY)
    // tests bit 2 and stays locked, while fields 0 to 2 and 6 to 8 open.
    const int edits = rw::NodeSelectEdits(request.Method);
    for (int i = 0; i < 9; ++i)
        values_[i]->setEnabled((edits & (i < 3 ? 1 : i < 6 ? 2 : 4)) != 0);
}

void CNodeSelect::OnSelchangeCandidate() {
    if (QListWidgetItem *item = list_->currentItem())
        alias_->setText(item->text());
}

void CNodeSelect::OnSetItem() {
    // Clears an earlier warning first, so it does not outlast the attempt it belonged to.
    message_.SetMessage(L"");
    const std::wstring alias = alias_->text().toStdWString();
    if (alias.empty()) {
        message_.SetMessage(L"Alias Empty!");
        return;
    }
    float *targets[9] = {&copy_.Position[0], &copy_.Position[1], &copy_.Position[2],
                         &copy_.Size[0],     &copy_.Size[1],     &copy_.Size[2],
                         &copy_.Rotation[0], &copy_.Rotation[1], &copy_.Rotation[2]};
    // Locked fields are read too, so a method that takes no size still sends the starting 100 for
    // each axis, whatever the request held.
    for (int i = 0; i < 9; ++i)
        *targets[i] = TextToFloat(values_[i]->text().toStdWString());
    if (owner_)
        owner_->ApplyNodeSelection(copy_, list_->currentRow(), alias);
    // accept() does nothing in this class, so reject() is what ends the dialog after sending.
    // Without an owner it closes and the answer is dropped.
    reject();
}

void CNodeSelect::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnSetItem();
        return;
    }
    QDialog::keyPressEvent(event);
}
