// The video renderer's drawing: the native size of its source, and each picture scaled to its
// destination and shown in the clipping window with the border around it.
#include "filters.h"

#include "base/frame.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sc::dshow::detail {
namespace {

std::atomic<unsigned> g_presented{0};

} // namespace

HRESULT VideoRenderer::GetNativeVideoSize(LONG *width, LONG *height, LONG *arWidth, LONG *arHeight) {
    if (!width || !height)
        return E_POINTER;
    *width = *height = 0;
    Pin *from = Input()->Connected();
    if (!from)
        return VFW_E_NOT_CONNECTED;
    auto *source = static_cast<SourceFilter *>(from->Owner());
    *width = source->video_.codec->width;
    *height = source->video_.codec->height;
    if (arWidth)
        *arWidth = *width;
    if (arHeight)
        *arHeight = *height;
    return S_OK;
}

void VideoRenderer::Present(const AVFrame *frame) {
    if (!window_ || mode_ != VMR9Mode_Windowless)
        return;
    int w = destination_.right - destination_.left, h = destination_.bottom - destination_.top;
    if (w <= 0 || h <= 0 || frame->width <= 0 || frame->height <= 0)
        return;
    RECT client{};
    GetClientRect(window_, &client);
    int cw = client.right - client.left, ch = client.bottom - client.top;
    if (cw <= 0 || ch <= 0)
        return;
    scale_ =
        sws_getCachedContext(scale_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scale_)
        return;
    if (destination_.left == 0 && destination_.top == 0 && destination_.right == cw &&
        destination_.bottom == ch) {
        // The movie player's case, the picture filling the window: scaled straight into the frame.
        // The scaler's vector paths write whole blocks past a row's last pixel; here that lands
        // on the next row before it is written, and past the last row in the frame's spare tail.
        frame_.resize(static_cast<size_t>(cw) * (ch + 1));
        uint8_t *dst[1] = {reinterpret_cast<uint8_t *>(frame_.data())};
        int dstStride[1] = {cw * 4};
        sws_scale(scale_, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        frameDirect_ = true;
        frameWidth_ = cw;
        frameHeight_ = ch;
        frameDestination_ = destination_;
        frameBorder_ = border_;
        picture_.clear();
        pictureWidth_ = w;
        pictureHeight_ = h;
        sc::PresentFrame(window_, frame_.data(), cw, ch, cw * 4);
        ++g_presented;
        return;
    }
    // The scaler writes past a row's end (above): rows are padded to 16 pixels, with a spare row.
    int stride = (w + 15) / 16 * 16;
    picture_.resize(static_cast<size_t>(stride) * (h + 1));
    uint8_t *dst[1] = {reinterpret_cast<uint8_t *>(picture_.data())};
    int dstStride[1] = {stride * 4};
    sws_scale(scale_, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    pictureWidth_ = w;
    pictureHeight_ = h;
    pictureStride_ = stride;
    bool inside = destination_.left >= 0 && destination_.top >= 0 && destination_.right <= cw &&
                  destination_.bottom <= ch;
    if (inside) {
        // The usual case: the picture's rows are copied whole into the window's frame, and the
        // border around them is painted only when the frame's layout changes.
        if (!frameDirect_ || frameWidth_ != cw || frameHeight_ != ch || frameBorder_ != border_ ||
            std::memcmp(&frameDestination_, &destination_, sizeof(RECT)) != 0) {
            frame_.assign(static_cast<size_t>(cw) * ch, border_);
            frameWidth_ = cw;
            frameHeight_ = ch;
            frameDestination_ = destination_;
            frameBorder_ = border_;
        }
        frameDirect_ = true;
        for (int y = 0; y < h; ++y)
            std::memcpy(frame_.data() + static_cast<size_t>(destination_.top + y) * cw + destination_.left,
                        picture_.data() + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
        sc::PresentFrame(window_, frame_.data(), cw, ch, cw * 4);
        ++g_presented;
        return;
    }
    frameDirect_ = false;
    Show();
}

// The window's frame: the border colour with the picture at its destination.
void VideoRenderer::Show() {
    if (!window_)
        return;
    RECT client{};
    GetClientRect(window_, &client);
    int cw = client.right - client.left, ch = client.bottom - client.top;
    if (cw <= 0 || ch <= 0)
        return;
    if (frameDirect_) {
        // The last picture already sits in the frame; a repaint shows it again if the layout holds.
        // The scaler gives opaque pixels, so the copy keeps their alpha.
        if (frameWidth_ == cw && frameHeight_ == ch && frameBorder_ == border_) {
            sc::PresentFrame(window_, frame_.data(), cw, ch, cw * 4);
            ++g_presented;
        }
        return;
    }
    if (picture_.empty())
        return;
    frame_.assign(static_cast<size_t>(cw) * ch, border_);
    for (int y = 0; y < pictureHeight_; ++y) {
        int fy = destination_.top + y;
        if (fy < 0 || fy >= ch)
            continue;
        for (int x = 0; x < pictureWidth_; ++x) {
            int fx = destination_.left + x;
            if (fx >= 0 && fx < cw)
                frame_[static_cast<size_t>(fy) * cw + fx] =
                    picture_[static_cast<size_t>(y) * pictureStride_ + x] | 0xFF000000u;
        }
    }
    sc::PresentFrame(window_, frame_.data(), cw, ch, cw * 4);
    ++g_presented;
}

} // namespace sc::dshow::detail

unsigned sc::dshow::PresentedFrameCount() {
    return sc::dshow::detail::g_presented;
}
