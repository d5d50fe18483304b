#include "CHelpDlg.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>

#include "FormatText.h"
#include "base/path.h"

CHelpDlg::CHelpDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Stagecaster Help"));
    player_ = new QTextBrowser(this);
    player_->setObjectName(QStringLiteral("1213"));
    player_->setOpenExternalLinks(false);
}

bool CHelpDlg::Create(QWidget *owner) {
    setParent(owner, windowFlags() | Qt::Dialog);
    OnInitDialog();
    hide();
    return true;
}

bool CHelpDlg::OnInitDialog() {
    move(0, 0);
    resize(809, 740);
    player_->setGeometry(0, 0, 804, 710);
    programDirectory_ = GetProgramDirectory();
    moviePath_ = HelpMoviePath(programDirectory_);
    LoadMovie(moviePath_);
    return true;
}

std::wstring CHelpDlg::GetProgramDirectory() {
    // The program file's path with its name cut after the last separator.
    const std::wstring path = QCoreApplication::applicationFilePath().toStdWString();
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::wstring CHelpDlg::HelpMoviePath(const std::wstring &directory) {
    return FormatText(L"%s\\Help\\Help.swf", Sz(directory));
}

void CHelpDlg::LoadMovie(const std::wstring &path) {
    // The window has no Flash player: it shows the HTML document that goes with the movie.
    std::wstring page = path.substr(0, path.size() - 4) + L".html";
    const QString file = QString::fromStdString(sc::ResolvePath(page));
    if (QFile::exists(file))
        player_->setSource(QUrl::fromLocalFile(file));
    else
        player_->clear();
}
