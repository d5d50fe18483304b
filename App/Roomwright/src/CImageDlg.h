// The skin image preview of the dialog attribute editor: the image of a path drawn stretched
// into 200 x 200 pixels, black when the path names no image of a kind it reads.
#pragma once

#include <QDialog>
#include <QRect>
#include <string>

class CAttributeDlg;

class CImageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImageDlg(QWidget *parent = nullptr);
    // Becomes a child window of the owner without caption.
    bool Create(CAttributeDlg *owner);
    void OnInitDialog();
    // Sets the image path and repaints the preview.
    void SetImage(const std::wstring &path);
    const std::wstring &ImagePath() const { return path_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    CAttributeDlg *owner_ = nullptr;
    QRect rect_;
    std::wstring path_;
};
