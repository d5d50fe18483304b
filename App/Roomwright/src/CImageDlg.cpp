/*
 * Decodes the image of the stored path afresh on each paint, so SetImage needs only to store the
 * path and repaint, and turns a left click into a call of the owner's OnSkinImage.
 */
#include "CImageDlg.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "CAttributeDlg.h"
#include "DialogAttributeEdit.h"
#include "base/path.h"

CImageDlg::CImageDlg(QWidget *parent) : QDialog(parent) {}

bool CImageDlg::Create(CAttributeDlg *owner) {
    owner_ = owner;
    // Qt::Widget drops the dialog's window flag; with it kept, the preview would stay a window of
    // its own.
    setParent(owner, Qt::Widget);
    OnInitDialog();
    return true;
}

void CImageDlg::OnInitDialog() {
    rect_ = QRect(0, 0, 200, 200);
    path_.clear();
}

void CImageDlg::SetImage(const std::wstring &path) {
    path_ = path;
    repaint();
}

void CImageDlg::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QImage image;
    // A null format goes straight to the black fill, without resolving the path or opening a file.
    const char *format = rw::PreviewImageFormat(path_);
    if (format && image.load(QString::fromStdString(sc::ResolvePath(path_)), format))
        painter.drawImage(rect_, image); // the whole image, stretched to the square
    else
        painter.fillRect(rect_, Qt::black);
}

void CImageDlg::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && owner_)
        owner_->OnSkinImage();
    QDialog::mousePressEvent(event);
}
