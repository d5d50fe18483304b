// The small dialog that asks the alias of a new variable.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

class CAddVariableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddVariableDlg(QWidget *parent = nullptr);
    bool Create(QWidget *owner);
    // OK: the edit's text becomes the result and the edit is emptied.
    void OnOK();
    // CANCEL: the edit is emptied; the result stays as it was.
    void OnCancel();
    const std::wstring &Result() const { return result_; }
    QLineEdit *Edit() const { return edit_; }

public slots:
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    QLineEdit *edit_ = nullptr;
    std::wstring result_;
};
