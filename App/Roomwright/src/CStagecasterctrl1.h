// The editor's window for one hosted engine control: forwards dispatch calls, mouse, keys,
// focus, show and size to it, and shows the frames it presents.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "EngineBackend.h"

class QTimer;

class CStagecasterctrl1 : public QWidget {
    Q_OBJECT
public:
    explicit CStagecasterctrl1(QWidget *parent = nullptr);
    ~CStagecasterctrl1() override;

    // Takes a created control; the wrapper routes its events into Events().
    void Attach(std::unique_ptr<EngineBackend> backend);
    bool HasControl() const { return backend_ != nullptr; }
    EngineBackend *Backend() const { return backend_.get(); }
    EngineEvents &Events() { return events_; }

    std::wstring ResetView(const std::wstring &xml, int16_t *loadFlag);
    std::wstring GetSpaceScript();
    void DestroyView();
    void ClearView();
    void EnableEvent(BOOL on);
    void PostMessageToControl(UINT message, WPARAM wParam, LPARAM lParam);

    // The last frame shown (empty before the first).
    const QImage &Picture() const { return picture_; }
    // Takes a frame the control presented.
    void ShowFrame(const QImage &frame);
    // Qt::ImEnabled while the engine's input-method edit box has the focus, and its caret.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The system's input method composes into the engine's focused input-method edit box and
    // shows its candidates at that box's caret.
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<EngineBackend> backend_;
    EngineEvents events_;
    QImage picture_;
    QTimer *pump_ = nullptr;
    bool composing_ = false;
    bool inputMethodActive_ = false;
};
