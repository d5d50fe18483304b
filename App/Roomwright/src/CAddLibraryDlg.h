// "Add To Resource": an alias and one file of the style's folders for a new library entry.
#pragma once

#include <QDialog>
#include <string>

class CLibraryDlg;
class QLineEdit;
class QListWidget;

class CAddLibraryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddLibraryDlg(QWidget *parent = nullptr);
    bool Create(CLibraryDlg *owner);
    // Remembers the kind (a library tab) and lists its files, line 0 selected.
    void FillFileList(const std::wstring &style, int kind);
    void OnAdd();
    QLineEdit *AliasEdit() const { return alias_; }
    QListWidget *Files() const { return files_; }

public slots:
    void accept() override { OnAdd(); }

private:
    CLibraryDlg *owner_ = nullptr;
    int kind_ = 0;
    QLineEdit *alias_ = nullptr;
    QListWidget *files_ = nullptr;
};
