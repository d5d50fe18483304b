// The About box: version, maker and support addresses, and the product description.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    // Creates the box modeless (hidden) with the given owner.
    bool Create(QWidget *owner);
    bool OnInitDialog();
    QString Text() const { return text_; }

public slots:
    // OK and Cancel only hide the box, so the modeless one survives for the next Help/About.
    void accept() override;
    void reject() override;

private:
    QString text_;
    QPlainTextEdit *edit_ = nullptr;
};
