// The event information window: a log of the events the engine raises.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

class CEventInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEventInfoDlg(QWidget *parent = nullptr);
    bool Create(QWidget *owner);
    // Appends one line and widens the list's horizontal extent to its longest line. A space's
    // start-up logs a line for every item it loads: while the window is hidden the lines are
    // only kept, and they reach the list when it is shown or read.
    void AddLine(std::wstring text);
    // Empties the log and resets the extent.
    void Clear();
    QStringList Lines() const;
    // The width of the longest line, in pixels of the application's font.
    int WidestWidth() const;

public slots:
    void accept() override {} // Enter does not close the window

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Moves the kept lines into the list, in one insertion.
    void ShowPending() const;

    QListWidget *list_ = nullptr;
    mutable std::vector<std::wstring> pending_; // lines not yet in the list, oldest first
    bool showLater_ = false;                    // a move of them to a shown list is on its way
    mutable int widest_ = 0;   // of the lines measured so far
    mutable int measured_ = 0; // the lines before it are measured
};
