// The one-line warning strip inside the target selection dialog.
#pragma once

#include <QWidget>
#include <string>

class QLabel;

class CMessageDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMessageDlg(QWidget *parent = nullptr);
    // Stores the owner and creates the strip as its child.
    bool Create(QWidget *owner);
    // Places the strip under the owner's candidate list.
    bool OnInitDialog();
    // Shows "Warning Message  :  " followed by the text.
    void SetMessage(const std::wstring &text);
    QString Text() const;

private:
    QWidget *owner_ = nullptr;
    QLabel *text_ = nullptr;
};
