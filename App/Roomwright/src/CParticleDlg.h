// The library's particle page: the text of the selected particle script in a plain edit box,
// saved back through the library window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

#include "CParticleItemDlg.h"

class CLibraryDlg;
class QPlainTextEdit;

class CParticleDlg : public QWidget {
    Q_OBJECT
public:
    explicit CParticleDlg(QWidget *parent = nullptr);
    bool Create(QWidget *parent, CLibraryDlg *owner);
    // Shows the script and repaints the page once shortly after.
    void SetScript(const std::wstring &text);
    // Hands the edit's text to the library window.
    void OnSave();
    const std::wstring &Script() const { return script_; }
    QPlainTextEdit *Edit() const { return edit_; }
    CParticleItemDlg &ItemDialog() { return item_; }
    QTimer &RepaintTimer() { return repaint_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CLibraryDlg *owner_ = nullptr;
    std::wstring script_;
    QPlainTextEdit *edit_ = nullptr;
    QTimer repaint_;
    CParticleItemDlg item_;
};
