// The file picker of a style's resources: lists the files of one kind and returns the chosen
// name, or several names for texture images (kind 4). It always ends through its cancel path;
// the OK flag tells the caller whether a choice was confirmed.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

class CResourceSelectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResourceSelectDlg(QWidget *parent = nullptr);

    int RequestedKind = 0;
    std::wstring StyleAlias;
    bool OkFlag = false;
    std::wstring ChosenName;
    std::vector<std::wstring> ChosenNames;

    int DoModal();
    // Fills the list of the requested kind; run by DoModal before the dialog shows.
    void OnInitDialog();
    void OnButtonOK();
    void OnButtonCancel();
    int KindInUse() const { return kind_; }
    QListWidget *SingleList() const { return single_; }
    QListWidget *MultiList() const { return multi_; }

public slots:
    void accept() override {} // the dialog's own Enter handling never closes it

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int kind_ = 0;
    QListWidget *single_ = nullptr;
    QListWidget *multi_ = nullptr;
};
