// The event information window: a log of the events the engine raises.
#pragma once

#include <QDialog>

class QListWidget;

class CEventInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEventInfoDlg(QWidget *parent = nullptr);
    bool Create(QWidget *owner);
    // Appends one line and widens the list's horizontal extent to its longest line.
    void AddLine(const std::wstring &text);
    // Empties the log and resets the extent.
    void Clear();
    QStringList Lines() const;
    int WidestWidth() const { return widest_; }

public slots:
    void accept() override {} // Enter does not close the window

private:
    QListWidget *list_ = nullptr;
    int widest_ = 0;
};
