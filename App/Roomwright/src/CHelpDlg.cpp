/*
 * Shows the help movie, or an HTML page in its place. Two widgets of equal size lie on top of each
 * other, and LoadMovie makes exactly one of them visible, depending on whether the Flash control
 * reports the movie complete. Create leads through OnInitDialog to the first load.
 */
#include "CHelpDlg.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>

#include "CShockwaveflash_help.h"
#include "FormatText.h"
#include "base/path.h"
#include "flash/flash.h"
#include "WindowIds.h"

using namespace help_ids;

CHelpDlg::CHelpDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Stagecaster Help"));
    flash_ = new CShockwaveflash_help(this);
    flash_->setObjectName(QString::number(IDC_HELP_MOVIE));
    page_ = new QTextBrowser(this);
    page_->setOpenExternalLinks(false);
    page_->hide();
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
    flash_->setGeometry(0, 0, 804, 710);
    page_->setGeometry(0, 0, 804, 710);
    // The control is created before LoadMovie uses it.
    flash_->Create();
    programDirectory_ = GetProgramDirectory();
    moviePath_ = HelpMoviePath(programDirectory_);
    LoadMovie(moviePath_);
    return true;
}

std::wstring CHelpDlg::GetProgramDirectory() {
    // The program file's path with its name cut after the last separator.
    const std::wstring path = QCoreApplication::applicationFilePath().toStdWString();
    // Both kinds of separator count, and the last one is kept: "C:/Apps/Tool.exe" gives
    // "C:/Apps/". A path without any gives an empty string.
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::wstring CHelpDlg::HelpMoviePath(const std::wstring &directory) {
    return FormatText(L"%s\\Help\\Help.swf", Sz(directory));
}

bool CHelpDlg::MoviePlays() const {
    return flash_->ReadyState() == READYSTATE_COMPLETE;
}

void CHelpDlg::LoadMovie(const std::wstring &path) {
    flash_->LoadMovie(0, path);
    const bool plays = MoviePlays();
    flash_->setVisible(plays);
    page_->setVisible(!plays);
    if (plays) {
        page_->clear();
        return;
    }
    // The movie cannot be played here: the HTML document that goes with it is shown.
    std::wstring page = path.substr(0, path.size() - 4) + L".html";
    // The page name swaps the last four characters for ".html", so Help.swf becomes Help.html.
    // This expects a path ending in a dot and three letters.
    const QString file = QString::fromStdString(sc::ResolvePath(page));
    if (QFile::exists(file))
        page_->setSource(QUrl::fromLocalFile(file));
    else
        page_->clear();
}
