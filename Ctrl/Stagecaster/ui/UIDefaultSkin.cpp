#include "UIDefaultSkin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int N = static_cast<int>(kUIDefaultSkinSize);

struct Canvas {
    std::vector<DWORD> px = std::vector<DWORD>(N * N, 0);

    void Set(int x, int y, DWORD c) {
        if (x >= 0 && y >= 0 && x < N && y < N)
            px[y * N + x] = c;
    }
    void Fill(int l, int t, int r, int b, DWORD c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                Set(x, y, c);
    }
    // A vertical gradient from `top` to `bottom` colour.
    void Gradient(int l, int t, int r, int b, DWORD top, DWORD bottom) {
        for (int y = t; y < b; ++y) {
            float f = b - t > 1 ? static_cast<float>(y - t) / (b - t - 1) : 0.0f;
            DWORD c = 0;
            for (int s = 0; s < 32; s += 8) {
                float v = ((top >> s) & 0xFF) * (1 - f) + ((bottom >> s) & 0xFF) * f;
                c |= static_cast<DWORD>(v + 0.5f) << s;
            }
            for (int x = l; x < r; ++x)
                Set(x, y, c);
        }
    }
    void Frame(int l, int t, int r, int b, int w, DWORD c) {
        Fill(l, t, r, t + w, c);
        Fill(l, b - w, r, b, c);
        Fill(l, t, l + w, b, c);
        Fill(r - w, t, r, b, c);
    }
    // Clears the corner pixels to round a box's corners.
    void Round(int l, int t, int r, int b, int radius) {
        for (int y = 0; y < radius; ++y)
            for (int x = 0; x < radius; ++x) {
                float dx = radius - x - 0.5f, dy = radius - y - 0.5f;
                if (dx * dx + dy * dy > radius * radius) {
                    Set(l + x, t + y, 0);
                    Set(r - 1 - x, t + y, 0);
                    Set(l + x, b - 1 - y, 0);
                    Set(r - 1 - x, b - 1 - y, 0);
                }
            }
    }
    void Disc(int l, int t, int r, int b, float radius, DWORD c) {
        float cx = (l + r) / 2.0f, cy = (t + b) / 2.0f;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) {
                float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                if (dx * dx + dy * dy <= radius * radius)
                    Set(x, y, c);
            }
    }
    // A filled triangle pointing up (or down) centred in the box.
    void Arrow(int l, int t, int r, int b, bool up, DWORD c) {
        int w = r - l, h = b - t;
        int tip = up ? t + h / 3 : b - h / 3;
        int base = up ? b - h / 3 : t + h / 3;
        int rows = std::abs(base - tip);
        for (int i = 0; i <= rows; ++i) {
            int y = up ? tip + i : tip - i;
            int half = rows ? i * (w / 3) / rows : 0;
            Fill(l + w / 2 - half, y, l + w / 2 + half + 1, y + 1, c);
        }
    }
    void Line(float x0, float y0, float x1, float y1, float width, DWORD c) {
        int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) * 2) + 1;
        for (int i = 0; i <= steps; ++i) {
            float x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            for (int dy = static_cast<int>(-width); dy <= width; ++dy)
                for (int dx = static_cast<int>(-width); dx <= width; ++dx)
                    if (dx * dx + dy * dy <= width * width)
                        Set(static_cast<int>(x) + dx, static_cast<int>(y) + dy, c);
        }
    }
};

constexpr DWORD kBorder = 0xFF303848;
constexpr DWORD kFaceTop = 0xFFF4F6FA, kFaceBottom = 0xFFB8C0CC;
constexpr DWORD kWhite = 0xFFFFFFFF;

Canvas Paint() {
    Canvas c;
    // Button face and the shared fill layer.
    c.Gradient(0, 0, 136, 54, kFaceTop, kFaceBottom);
    c.Frame(0, 0, 136, 54, 2, kBorder);
    c.Round(0, 0, 136, 54, 6);
    c.Fill(136, 0, 252, 54, kWhite);
    c.Round(136, 0, 252, 54, 6);
    // Check box, check mark, radio box, radio mark.
    c.Gradient(2, 56, 25, 79, kFaceTop, kFaceBottom);
    c.Frame(2, 56, 25, 79, 2, kBorder);
    c.Line(32, 67, 38, 74, 1.6f, kWhite);
    c.Line(38, 74, 49, 59, 1.6f, kWhite);
    c.Disc(54, 54, 81, 81, 11.5f, kBorder);
    c.Disc(54, 54, 81, 81, 9.5f, kFaceTop);
    c.Disc(81, 54, 108, 81, 5.5f, kWhite);
    // Combo box main part and the edit frame (one region: frame band and text area).
    c.Fill(7, 81, 247, 123, kBorder);
    c.Gradient(9, 83, 245, 121, kFaceBottom, kFaceTop);
    c.Fill(14, 90, 241, 113, kWhite);
    // Drop-down and list area, selection highlight use the same white region.
    c.Fill(13, 123, 241, 160, kWhite);
    // Slider track and button.
    c.Fill(1, 187, 93, 228, 0);
    c.Fill(1, 203, 93, 212, kBorder);
    c.Fill(2, 205, 92, 210, kFaceBottom);
    c.Disc(151, 193, 192, 234, 16.0f, kBorder);
    c.Disc(151, 193, 192, 234, 14.0f, kFaceTop);
    // Combo box button: a box with a down arrow.
    c.Gradient(98, 189, 151, 238, kFaceTop, kFaceBottom);
    c.Frame(98, 189, 151, 238, 2, kBorder);
    c.Arrow(98, 189, 151, 238, false, kBorder);
    // Scroll bar: up arrow, track, down arrow, thumb.
    c.Gradient(196, 192, 218, 212, kFaceTop, kFaceBottom);
    c.Frame(196, 192, 218, 212, 1, kBorder);
    c.Arrow(196, 192, 218, 212, true, kBorder);
    c.Fill(196, 212, 218, 223, 0xFFD8DCE4);
    c.Fill(196, 212, 197, 223, kBorder);
    c.Fill(217, 212, 218, 223, kBorder);
    c.Gradient(196, 223, 218, 244, kFaceTop, kFaceBottom);
    c.Frame(196, 223, 218, 244, 1, kBorder);
    c.Arrow(196, 223, 218, 244, false, kBorder);
    c.Gradient(220, 192, 238, 234, kFaceTop, kFaceBottom);
    c.Frame(220, 192, 238, 234, 1, kBorder);
    // The caption element's rectangle lies below the image; clamped addressing reads the last
    // rows, which hold the caption bar colour.
    c.Gradient(0, 248, 256, 256, 0xFF5A6E96, 0xFF3C4A6E);
    return c;
}

const Canvas &Image() {
    static const Canvas canvas = Paint();
    return canvas;
}

void Put32(std::vector<BYTE> &out, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

DWORD UIDefaultSkinPixel(UINT x, UINT y) {
    return x < kUIDefaultSkinSize && y < kUIDefaultSkinSize ? Image().px[y * N + x] : 0;
}

const std::vector<BYTE> &UIDefaultSkinDDS() {
    static const std::vector<BYTE> dds = [] {
        std::vector<BYTE> out(kUIDefaultSkinBytes, 0);
        std::memcpy(out.data(), "DDS ", 4);
        const size_t h = 4;
        Put32(out, h + 0, 124);                            // header size
        Put32(out, h + 4, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
        Put32(out, h + 8, kUIDefaultSkinSize);             // height
        Put32(out, h + 12, kUIDefaultSkinSize);            // width
        Put32(out, h + 16, kUIDefaultSkinSize * 4);        // pitch
        Put32(out, h + 72, 32);                            // pixel format size
        Put32(out, h + 76, 0x40 | 0x1);                    // RGB with alpha
        Put32(out, h + 84, 32);
        Put32(out, h + 88, 0x00FF0000);
        Put32(out, h + 92, 0x0000FF00);
        Put32(out, h + 96, 0x000000FF);
        Put32(out, h + 100, 0xFF000000);
        Put32(out, h + 104, 0x1000); // texture
        const Canvas &c = Image();
        for (size_t i = 0; i < c.px.size(); ++i)
            Put32(out, 128 + i * 4, c.px[i]);
        return out;
    }();
    return dds;
}
