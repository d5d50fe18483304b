// The help window: plays the help movie from the program's Help folder in the Shockwave Flash
// control; a movie the control cannot play leaves the document of the same name beside it.
#pragma once

#include <QDialog>
#include <string>

class QTextBrowser;
class CShockwaveflash_help;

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
    // Control 1213, the Flash control filling the window.
    CShockwaveflash_help *Flash() const { return flash_; }
    // The document shown in its place when the movie does not play.
    QTextBrowser *Page() const { return page_; }
    // Whether the movie plays in the window.
    bool MoviePlays() const;
    // Loads the movie into layer 0 of the Flash control; when it does not play there, the HTML
    // page of the same name beside it is shown instead (nothing when there is none).
    void LoadMovie(const std::wstring &path);

public slots:
    void accept() override { hide(); }
    void reject() override { hide(); }

private:
    std::wstring programDirectory_;
    std::wstring moviePath_;
    CShockwaveflash_help *flash_ = nullptr;
    QTextBrowser *page_ = nullptr;
};
