// The help window: shows the help movie's document from the program's Help folder.
#pragma once

#include <QDialog>
#include <string>

class QTextBrowser;

class CHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDlg(QWidget *parent = nullptr);
    bool Create(QWidget *owner);
    bool OnInitDialog();
    // The folder of the running program, with its trailing separator.
    static std::wstring GetProgramDirectory();
    // "%s\Help\Help.swf" with the program directory.
    static std::wstring HelpMoviePath(const std::wstring &directory);
    const std::wstring &MoviePath() const { return moviePath_; }
    QTextBrowser *Player() const { return player_; }
    // Loads the movie's document into the player: the HTML page of the same name beside it
    // (the window has no Flash player); nothing when there is none.
    void LoadMovie(const std::wstring &path);

public slots:
    void accept() override { hide(); }
    void reject() override { hide(); }

private:
    std::wstring programDirectory_;
    std::wstring moviePath_;
    QTextBrowser *player_ = nullptr;
};
