// The target selection dialog: lists the nodes the engine offers for an action's target, takes
// the alias of a new item for the loading methods and the position, size and rotation the
// method needs, and sends the answer.
#pragma once

#include <QDialog>
#include <string>

#include "CMessageDlg.h"
#include "NodeSelection.h"
#include "RecordList.h"

class CRoomwrightDlg;
class QLineEdit;
class QListWidget;

class CNodeSelect : public QDialog {
    Q_OBJECT
public:
    explicit CNodeSelect(QWidget *parent = nullptr);
    void SetOwner(CRoomwrightDlg *owner) { owner_ = owner; }
    // Stores the request and the candidates and runs the dialog modally.
    int DoModalFor(const NodeSelection &request,
                   const std::vector<std::unique_ptr<NodeCandidate>> *candidates);
    bool OnInitDialog();
    void ShowSelection(const NodeSelection &request,
                       const std::vector<std::unique_ptr<NodeCandidate>> *candidates);
    void EnableFields(const NodeSelection &request);
    void OnSelchangeCandidate();
    // Sends the answer unless the alias is empty, then ends the dialog.
    void OnSetItem();

    QListWidget *Candidates() const { return list_; }
    QLineEdit *AliasEdit() const { return alias_; }
    // PosX, PosY, PosZ, SizeX, SizeY, SizeZ, RotateX, RotateY, RotateZ.
    QLineEdit *ValueEdit(int i) const { return values_[i]; }
    CMessageDlg &Message() { return message_; }
    const NodeSelection &Request() const { return copy_; }

public slots:
    void accept() override {} // Enter sends through OnSetItem

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CRoomwrightDlg *owner_ = nullptr;
    const NodeSelection *request_ = nullptr;
    const std::vector<std::unique_ptr<NodeCandidate>> *candidates_ = nullptr;
    NodeSelection copy_;
    CMessageDlg message_;
    QListWidget *list_ = nullptr;
    QLineEdit *alias_ = nullptr;
    QLineEdit *values_[9] = {};
};
