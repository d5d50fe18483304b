// The help window's wrapper of the Shockwave Flash control: creates the control by its class id
// in a site window of the window layer, calls its methods and shows the frames it presents.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

namespace sc::com {
class ControlSite;
}
class QTimer;

class CShockwaveflash_help : public QWidget {
    Q_OBJECT
public:
    explicit CShockwaveflash_help(QWidget *parent = nullptr);
    ~CShockwaveflash_help() override;

    // Creates the control ({D27CDB6E-AE6D-11CF-96B8-444553540000}); false when it cannot be made.
    bool Create();
    bool HasControl() const;
    // Dispatch method 142: loads the movie at `url` into `layer`.
    void LoadMovie(long layer, const std::wstring &url);
    // The control's ReadyState: 4 while a movie plays, 0 without one (also without a control).
    long ReadyState() const;
    // The last frame the control presented (empty before the first).
    const QImage &Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<sc::com::ControlSite> site_;
    QImage picture_;
    QTimer *pump_ = nullptr;
};
