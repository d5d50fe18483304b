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
    // The width of the longest line, in pixels of the application's font.
    int WidestWidth() const;

public slots:
    void accept() override {} // Enter does not close the window

private:
    QListWidget *list_ = nullptr;
    mutable int widest_ = 0;   // of the lines measured so far
    mutable int measured_ = 0; // the lines before it are measured
};
