// "Space Style": the list of style templates to start a new space from.
#pragma once

#include <QDialog>
#include <string>

#include "RecordList.h"
#include "base/types.h"

class QListWidget;

class CTemplatelist : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        std::wstring Title;    // file name without extension (the style alias)
        std::wstring FileName; // with extension
        std::wstring Path;     // Resource\Style\<file name>
    };

    explicit CTemplatelist(QWidget *parent = nullptr);
    int DoModal();
    bool OnInitDialog();
    void FillList();
    void ClearList() { Entries.clear(); }
    void OnSelChange();
    void OnSetStyle();
    void OnClose();
    QListWidget *List() const { return list_; }

    std::vector<std::unique_ptr<Entry>> Entries;
    int SelectedIndex = 0;
    BOOL Chosen = FALSE;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QListWidget *list_ = nullptr;
};

// The template files in Resource\Style, in a stable order.
std::vector<std::wstring> FindTemplateFiles();
