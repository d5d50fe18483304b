// The species picker: whether a mesh of the resource library becomes a Character, an NPC or
// an Object item. Result 1, 2 or 3, valid when the OK flag is set.
#pragma once

#include <QDialog>

class QRadioButton;

class CSpicesSelectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSpicesSelectDlg(QWidget *parent = nullptr);

    bool OkFlag = false;
    int Result = -1;

    int DoModal();
    void OnInitDialog();
    void OnButtonOK();
    void OnButtonCancel();
    QRadioButton *Choice(int index) const { return choices_[index]; }

public slots:
    void accept() override { reject(); } // OK ends through the cancel path as well

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRadioButton *choices_[3] = {};
};
