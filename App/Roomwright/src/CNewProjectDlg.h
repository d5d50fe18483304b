// "NewSpaceStyle": asks for a style alias and writes the style's template.
#pragma once

#include <QDialog>
#include <string>

#include "base/types.h"

class QLineEdit;
class CRoomwrightDlg;

class CNewProjectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewProjectDlg(QWidget *parent = nullptr);

    void SetOwner(CRoomwrightDlg *owner) { owner_ = owner; }
    // Runs the dialog modally; `Created` tells whether it made a style.
    int DoModal();
    // The Create button and Enter.
    void OnOK();
    // False when the template file could not be written.
    bool WriteTemplate();
    // False when the file does not begin with the template's header; the names stay then.
    bool ReadTemplate(const std::wstring &folder, const std::wstring &title);
    void UpdateData(BOOL save);

    std::wstring LibraryPath;
    std::wstring EffectPath;
    std::wstring TemplatePath;
    std::wstring LibraryName;
    std::wstring EffectName;
    BOOL Created = FALSE;
    std::wstring Alias;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CRoomwrightDlg *owner_ = nullptr;
    QLineEdit *aliasEdit_ = nullptr;
};
