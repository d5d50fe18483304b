/*
 * Hosts the Flash control in a site window and shows it as a Qt widget. Create makes the control,
 * its frame handler stores each presented frame in picture_, and paintEvent draws that picture, or
 * black while there is none. A 20 ms timer, running from showEvent to hideEvent, drives the window
 * layer's messages and timers. Create has to succeed before LoadMovie can reach a control.
 */
#include "CShockwaveflash_help.h"

#include <QPainter>
#include <QTimer>

#include "base/frame.h"
#include "com/container.h"
#include "flash/flash.h"
#include "win/host.h"

CShockwaveflash_help::CShockwaveflash_help(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The control plays on the window layer's timers: they run while the movie is shown.
    pump_ = new QTimer(this);
    pump_->setInterval(20);
    connect(pump_, &QTimer::timeout, this, [] {
        sc::win::PumpMessages();
        sc::win::RunDueTimers();
    });
}

CShockwaveflash_help::~CShockwaveflash_help() {
    // The frame handler captures this widget, so the control goes while picture_ and the other
    // members still exist.
    if (site_)
        site_->Destroy();
}

bool CShockwaveflash_help::Create() {
    // A repeated call builds nothing: it reports whether the existing site still has its control.
    if (site_)
        return site_->IsCreated();
    CoInitialize(nullptr);
    sc::flash::RegisterClasses();
    site_ = std::make_unique<sc::com::ControlSite>();
    const RECT rect{0, 0, std::max(1, width()), std::max(1, height())};
    if (FAILED(site_->Create(sc::com::GuidToString(CLSID_ShockwaveFlash).c_str(), nullptr, rect))) {
        // Dropping the failed site keeps HasControl false and lets a later Create start afresh.
        site_.reset();
        return false;
    }
    // The inner QImage only borrows the frame's pixels; the conversion gives picture_ its own
    // copy, valid after the handler returns.
    site_->SetFrameHandler([this](HWND, const sc::FrameImage &frame) {
        // BGRA pixels in memory: Qt's ARGB32 on a little-endian machine.
        picture_ = QImage(reinterpret_cast<const uchar *>(frame.pixels.data()), frame.width, frame.height,
                          frame.width * 4, QImage::Format_ARGB32)
                       .convertToFormat(QImage::Format_RGB32);
        update();
    });
    site_->Show(true);
    return true;
}

bool CShockwaveflash_help::HasControl() const {
    return site_ && site_->IsCreated();
}

void CShockwaveflash_help::LoadMovie(long layer, const std::wstring &url) {
    // The old movie's last frame goes at once, even without a control.
    picture_ = QImage();
    if (HasControl())
        site_->CallMethod(DISPID_FLASH_LOADMOVIE, nullptr, static_cast<int>(layer), url);
    update();
}

long CShockwaveflash_help::ReadyState() const {
    if (!HasControl())
        return READYSTATE_UNINITIALIZED;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(site_->Invoke(DISPID_READYSTATE, DISPATCH_PROPERTYGET, nullptr, &v)) || v.vt != VT_I4)
        return READYSTATE_UNINITIALIZED;
    return v.lVal;
}

void CShockwaveflash_help::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, picture_);
}

void CShockwaveflash_help::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (HasControl())
        site_->Move(RECT{0, 0, std::max(1, width()), std::max(1, height())});
}

void CShockwaveflash_help::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    pump_->start();
}

void CShockwaveflash_help::hideEvent(QHideEvent *event) {
    pump_->stop();
    QWidget::hideEvent(event);
}
