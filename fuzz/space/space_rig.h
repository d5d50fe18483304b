// One space on a headless device for the space targets, made on first use, inside a private
// folder that holds a small style "F": images, a texture animation file and a Lib script. A
// host-like owner hands FireEvent messages back to the space, as a host does, a few per input.
#pragma once

#include "base/strings.h"
#include "space/CSS_Space.h"
#include "space/SpaceOwner.h"
#include "fuzz_folder.h"
#include "win/host.h"
#include "win/window.h"

#include <stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzing {

struct EchoingOwner : SpaceOwner {
    HWND window = nullptr;
    CSS_Space *space = nullptr;
    int echoesLeft = 0;
    HWND GetControlWindow() const override { return window; }
    void FireSpaceAction(const std::wstring &xml) override {
        if (space && echoesLeft > 0 && xml.rfind(L"<FireEvent>", 0) == 0) {
            --echoesLeft;
            CSS_Space::ApplySpaceXml(nullptr, space, xml);
        }
    }
    void FireOnMouseMove(short, short) override {}
    void FireOnMouseUp(short, short) override {}
    void FireOnMouseDown(short, short) override {}
};

inline LRESULT RigWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS)
        CurrentControlWindow = window;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A UTF-16 (little-endian, with its mark) copy of an ASCII text, as the style's XML files are kept.
inline std::string Utf16File(const std::string &text) {
    std::string out = "\xFF\xFE";
    for (char c : text)
        out += c, out += '\0';
    return out;
}

inline void WriteStyle() {
    const std::string style = "Resource/F/";
    uint32_t pixels[16];
    for (int i = 0; i < 16; ++i)
        pixels[i] = (i & 1) ? 0xFF2040E0u : 0x80FFFFFFu;
    const std::string img = FuzzFolder() + "/" + style + "Texture/Img/";
    WriteFuzzFile(style + "Texture/Img/.keep", "", 0);
    stbi_write_bmp((img + "a.bmp").c_str(), 4, 4, 4, pixels);
    stbi_write_png((img + "b.png").c_str(), 4, 4, 4, pixels, 16);
    stbi_write_tga((img + "c.tga").c_str(), 4, 4, 4, pixels);
    const std::string anim =
        Utf16File("<TextureAnimation PositonX='1' PositonY='2' PositonZ='3' Size='50' Loop='true'>"
                  "<TextureItem FileUrl='Texture\\Img\\a.bmp'/><TextureItem FileUrl='Texture\\Img\\b.png'/>"
                  "<TextureItem FileUrl='Texture\\Img\\c.tga'/></TextureAnimation>");
    WriteFuzzFile(style + "Texture/anim.xml", anim.data(), anim.size());
    const std::string next = Utf16File("<SpaceInfo><Resource StyleAlias='F'><Back Id='1' Alias='next'/>"
                                       "</Resource></SpaceInfo>");
    WriteFuzzFile(style + "Lib/next.xml", next.data(), next.size());
}

struct SpaceRig {
    EchoingOwner owner;
    CSS_Space *space = nullptr;
};

inline SpaceRig &Rig() {
    static SpaceRig *rig = [] {
        if (chdir(FuzzFolder().c_str()) != 0)
            std::abort();
        WriteStyle();
        sc::win::TakeMessageBoxes();
        WNDCLASSW wc{};
        wc.lpfnWndProc = RigWindowProc;
        wc.lpszClassName = L"FuzzControl";
        RegisterClassW(&wc);
        auto *r = new SpaceRig;
        r->owner.window = CreateWindowExW(0, L"FuzzControl", L"", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120,
                                          nullptr, nullptr, nullptr, nullptr);
        CurrentControlWindow = r->owner.window;
        r->space = new CSS_Space(&r->owner, nullptr);
        SpaceRegistry.Add(r->space);
        std::wstring message;
        CSS_Space::InitSpace(r->space, r->owner.window, L"", message);
        if (!r->space->Render.Device)
            std::abort(); // no headless device: the target would reach nothing it is for
        r->space->SetShown(true);
        r->owner.space = r->space;
        return r;
    }();
    return *rig;
}

} // namespace fuzzing
