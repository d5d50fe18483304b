/*
 * Shows an engine backend inside a Qt widget. Attach takes ownership of the backend and connects
 * its events and frames; Qt mouse, wheel, key and focus events then go to it as Win32 window
 * messages through Send, while input-method text goes through Compose. Frames come back through
 * ShowFrame, which keeps the picture for paintEvent. A 20 ms timer, started by the first real
 * Attach, pumps the backend. With no backend, calls do nothing or return an empty or zero value.
 */
#include "CStagecasterctrl1.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>

#include "WinMessages.h"
#include "base/frame.h"

namespace {

// Builds the key-state bits of a mouse message from what is held at that moment: the left button
// with Shift gives kMkLButton | kMkShift. On a release Qt has already removed the released button
// from the set, as Win32 does.
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM state = 0;
    if (buttons & Qt::LeftButton)
        state |= rw::kMkLButton;
    if (buttons & Qt::RightButton)
        state |= rw::kMkRButton;
    if (buttons & Qt::MiddleButton)
        state |= rw::kMkMButton;
    if (modifiers & Qt::ShiftModifier)
        state |= rw::kMkShift;
    if (modifiers & Qt::ControlModifier)
        state |= rw::kMkControl;
    return state;
}

} // namespace

// Translates a Qt key into a Win32 virtual-key code, or 0 when the table has none. Punctuation
// gives 0, so keyPressEvent sends it only as a character.
int VirtualKeyFromQt(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    // The function keys are consecutive in both systems: F5 is 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    default:
        return 0;
    }
}

CStagecasterctrl1::CStagecasterctrl1(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and the backend would miss
    // plain hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Answers Qt::ImEnabled true only while an input-method edit box has the focus.
    setAttribute(Qt::WA_InputMethodEnabled);
    pump_ = new QTimer(this);
    pump_->setInterval(20);
    connect(pump_, &QTimer::timeout, this, [this] {
        if (backend_)
            backend_->Pump();
    });
}

CStagecasterctrl1::~CStagecasterctrl1() {
    if (backend_) {
        // Both callbacks lead back into this widget, so they are cut before the backend is
        // released; its teardown then can't call a half-destroyed object.
        backend_->SetEvents(nullptr);
        backend_->SetFrameHandler(nullptr);
    }
    backend_.reset();
}

void CStagecasterctrl1::Attach(std::unique_ptr<EngineBackend> backend) {
    // The old backend is disconnected before the assignment destroys it. Passing null therefore
    // just detaches, and the last picture stays on screen.
    if (backend_) {
        backend_->SetEvents(nullptr);
        backend_->SetFrameHandler(nullptr);
    }
    backend_ = std::move(backend);
    if (!backend_)
        return;
    // The callbacks are set before the window is placed and shown, so a frame presented during
    // those calls isn't lost.
    backend_->SetEvents(&events_);
    backend_->SetFrameHandler([this](const sc::FrameImage &frame) {
        // D3DCOLOR pixels are B, G, R, A in memory: Qt's ARGB32 on a little-endian machine.
        QImage image(reinterpret_cast<const uchar *>(frame.pixels.data()), frame.width, frame.height,
                     frame.width * 4, QImage::Format_ARGB32);
        // The conversion copies the borrowed pixels, so the picture outlives the frame.
        ShowFrame(image.convertToFormat(QImage::Format_RGB32));
    });
    // Resize and show events that came before Attach reached no backend, so the current size and
    // visibility are handed over here.
    backend_->MoveWindow(0, 0, width(), height());
    backend_->ShowWindow(isVisible());
    pump_->start();
}

// Without a backend loadFlag is left untouched, so the caller must set it beforehand.
std::wstring CStagecasterctrl1::ResetView(const std::wstring &xml, int16_t *loadFlag) {
    return backend_ ? backend_->ResetView(xml, loadFlag) : std::wstring();
}
std::wstring CStagecasterctrl1::GetSpaceScript() {
    return backend_ ? backend_->GetSpaceScript() : std::wstring();
}
void CStagecasterctrl1::DestroyView() {
    if (backend_)
        backend_->DestroyView();
}
void CStagecasterctrl1::ClearView() {
    if (backend_)
        backend_->ClearView();
}
void CStagecasterctrl1::EnableEvent(BOOL on) {
    if (backend_)
        backend_->EnableEvent(on);
}
void CStagecasterctrl1::PostMessageToControl(UINT message, WPARAM wParam, LPARAM lParam) {
    if (backend_)
        backend_->PostWindowMessage(message, wParam, lParam);
}

LRESULT CStagecasterctrl1::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return backend_ ? backend_->SendWindowMessage(message, wParam, lParam) : 0;
}

void CStagecasterctrl1::ShowFrame(const QImage &frame) {
    picture_ = frame;
    update();
    // The input method asks again whenever an input-method edit box gains or loses the focus.
    bool active = backend_ && backend_->InputMethodActive();
    if (active != inputMethodActive_) {
        inputMethodActive_ = active;
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
    }
}

void CStagecasterctrl1::inputMethodEvent(QInputMethodEvent *event) {
    event->accept();
    if (!backend_)
        return;
    // One event may carry both texts, and the committed one comes first. A commit "a" with preedit
    // "b" sends Commit "a", then Update "b", and the composition stays open; a commit alone sends
    // Commit, then End.
    const QString commit = event->commitString(), preedit = event->preeditString();
    if (!commit.isEmpty()) {
        backend_->Compose(EngineBackend::Composition::Commit, commit.toStdWString(), 0);
        composing_ = false;
    }
    if (!preedit.isEmpty()) {
        // The cursor stands at the end of the preedit text unless an attribute places it: three
        // characters give 3, a Cursor attribute starting at 1 gives 1.
        int cursor = static_cast<int>(preedit.size());
        for (const QInputMethodEvent::Attribute &a : event->attributes())
            if (a.type == QInputMethodEvent::Cursor)
                cursor = a.start;
        backend_->Compose(EngineBackend::Composition::Update, preedit.toStdWString(), cursor);
        composing_ = true;
    } else if (composing_ || !commit.isEmpty()) {
        // The commit above has cleared composing_, so the condition also tests the commit text;
        // otherwise a composition ended by its commit would get no End. An empty event outside a
        // composition sends nothing.
        backend_->Compose(EngineBackend::Composition::End, std::wstring(), 0);
        composing_ = false;
    }
}

QVariant CStagecasterctrl1::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return backend_ && backend_->InputMethodActive();
    case Qt::ImCursorRectangle: {
        if (!backend_)
            return QRect();
        RECT caret = backend_->InputCaret();
        // A caret of no width still gives a usable rectangle: left and right both 40 make a width
        // of 1.
        return QRect(caret.left, caret.top, std::max<LONG>(1, caret.right - caret.left),
                     std::max<LONG>(1, caret.bottom - caret.top));
    }
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void CStagecasterctrl1::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // WA_OpaquePaintEvent means Qt clears nothing, so the grey has to cover whatever the picture
    // doesn't reach.
    painter.fillRect(rect(), QColor(220, 220, 220));
    if (!picture_.isNull())
        painter.drawImage(QPoint(0, 0), picture_);
}

void CStagecasterctrl1::mousePressEvent(QMouseEvent *event) {
    // Focus is taken first, so a backend that gains it hears kWmSetFocus before the button
    // message.
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    UINT message = event->button() == Qt::RightButton    ? rw::kWmRButtonDown
                   : event->button() == Qt::MiddleButton ? rw::kWmMButtonDown
                                                         : rw::kWmLButtonDown;
    Send(message, MouseKeyState(event->buttons(), event->modifiers()), rw::MakePointParam(p.x(), p.y()));
}

void CStagecasterctrl1::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    UINT message = event->button() == Qt::RightButton    ? rw::kWmRButtonUp
                   : event->button() == Qt::MiddleButton ? rw::kWmMButtonUp
                                                         : rw::kWmLButtonUp;
    Send(message, MouseKeyState(event->buttons(), event->modifiers()), rw::MakePointParam(p.x(), p.y()));
}

void CStagecasterctrl1::mouseDoubleClickEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    // Qt sends this in place of the second press, so the focus was already taken by the first one.
    UINT message = event->button() == Qt::RightButton ? rw::kWmRButtonDblClk : rw::kWmLButtonDblClk;
    Send(message, MouseKeyState(event->buttons(), event->modifiers()), rw::MakePointParam(p.x(), p.y()));
}

void CStagecasterctrl1::mouseMoveEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    Send(rw::kWmMouseMove, MouseKeyState(event->buttons(), event->modifiers()),
         rw::MakePointParam(p.x(), p.y()));
}

void CStagecasterctrl1::wheelEvent(QWheelEvent *event) {
    // The delta travels in the high word; the point is given in client coordinates here, the
    // backend places it as its window layer expects.
    const QPoint g = event->position().toPoint();
    const int delta = event->angleDelta().y();
    // The delta is cut to 16 bits and made unsigned before the shift, or a negative one would
    // spread its sign over the upper bits. A delta of -120 becomes 0xFF88, so the word is
    // 0xFF880000 plus the key state.
    WPARAM w = MouseKeyState(event->buttons(), event->modifiers()) |
               (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16);
    Send(rw::kWmMouseWheel, w, rw::MakePointParam(g.x(), g.y()));
}

void CStagecasterctrl1::keyPressEvent(QKeyEvent *event) {
    const int vk = VirtualKeyFromQt(event->key());
    const bool alt = event->modifiers() & Qt::AltModifier;
    // The low bits hold a repeat count of 1; bit 30, set for auto-repeat, says the key was already
    // down.
    if (vk)
        Send(alt ? rw::kWmSysKeyDown : rw::kWmKeyDown, vk, event->isAutoRepeat() ? 0x40000001 : 1);
    // Characters follow their key message, as they do in Win32. Of the control characters only
    // Enter and Backspace pass; Tab, Esc and Ctrl+C (0x03) arrive as key messages alone.
    for (QChar c : event->text())
        if (c.unicode() >= 0x20 || c.unicode() == 0x0D || c.unicode() == 0x08)
            Send(rw::kWmChar, c.unicode(), 1);
}

void CStagecasterctrl1::keyReleaseEvent(QKeyEvent *event) {
    // Qt reports a held key as pairs of release and press, while Win32 repeats only the key-down.
    // Dropping these releases leaves one key-up at the end.
    if (event->isAutoRepeat())
        return;
    const int vk = VirtualKeyFromQt(event->key());
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Bits 30 and 31 say that the key was down and is now being released.
    if (vk)
        Send(alt ? rw::kWmSysKeyUp : rw::kWmKeyUp, vk, static_cast<LPARAM>(0xC0000001u));
}

void CStagecasterctrl1::focusInEvent(QFocusEvent *) {
    Send(rw::kWmSetFocus, 0, 0);
}
void CStagecasterctrl1::focusOutEvent(QFocusEvent *) {
    Send(rw::kWmKillFocus, 0, 0);
}

void CStagecasterctrl1::resizeEvent(QResizeEvent *) {
    if (backend_)
        backend_->MoveWindow(0, 0, width(), height());
}

void CStagecasterctrl1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (backend_)
        backend_->ShowWindow(true);
}

void CStagecasterctrl1::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // The timer isn't stopped here, so a hidden backend is still pumped.
    if (backend_)
        backend_->ShowWindow(false);
}
