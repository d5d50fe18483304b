// The map camera, the map accessors, the screenshot and the switch to full screen and back.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "map/BspWorld.h"
#include "map/MapEntity.h"
#include "map/WorldDrawing.h"
#include "map/WorldTransform.h"

#include <string_view>

namespace {

// The point is taken with w = 1, so translation applies: (1, 2, 3) moved by (10, 0, 0) gives (11,
// 2, 3). The resulting w is dropped without a divide, which suits rotations and placements but not
// a projection.
D3DXVECTOR3 Mul(const D3DXVECTOR3 &v, const D3DXMATRIX &m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, &v, &m);
    return D3DXVECTOR3(r.x, r.y, r.z);
}

} // namespace

// A Back item without a world is passed over and the search goes on, so the first one in list
// order that has a world wins. The list is walked again on every call.
CSR_RenderItem *CSR_CharacterRender::FirstBackWorld() const {
    using namespace std::literals;
    if (Device)
        Device->ValidateDevice(nullptr);
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (item->Kind.Kind() == sc::vocab::ItemKind::Back && item->World)
            return item;
    }
    return nullptr;
}

// The pointer leads into the world itself, so writing through it moves the map. It is null when no
// Back item has a world, and the accessors below follow the same rule.
TransformKey *CSR_CharacterRender::GetMapPlacement0() const {
    CSR_RenderItem *b = FirstBackWorld();
    return b ? &b->World->Placements[0] : nullptr;
}
TransformKey *CSR_CharacterRender::GetMapPlacement1() const {
    CSR_RenderItem *b = FirstBackWorld();
    return b ? &b->World->Placements[1] : nullptr;
}
TransformKey *CSR_CharacterRender::GetMapPlacement2() const {
    CSR_RenderItem *b = FirstBackWorld();
    return b ? &b->World->Placements[2] : nullptr;
}
TransformKey *CSR_CharacterRender::GetMapPlacement3() const {
    CSR_RenderItem *b = FirstBackWorld();
    return b ? &b->World->Placements[3] : nullptr;
}
D3DXMATRIX *CSR_CharacterRender::GetMapMatrix0() const {
    CSR_RenderItem *b = FirstBackWorld();
    return b ? &b->World->Matrices[0] : nullptr;
}
D3DXMATRIX *CSR_CharacterRender::GetMapMatrix1() const {
    CSR_RenderItem *b = FirstBackWorld();
    return b ? &b->World->Matrices[1] : nullptr;
}
D3DXMATRIX *CSR_CharacterRender::GetMapMatrix2() const {
    CSR_RenderItem *b = FirstBackWorld();
    return b ? &b->World->Matrices[2] : nullptr;
}

// Brings the camera, light and probe points into the map's own space by undoing its placement,
// then uses them to mark visible surfaces and find the touched entity. Leaves all members
// unchanged unless a BspVer3 background with a world is found.
void CSR_CharacterRender::UpdateMapCamera() {
    CSR_RenderItem *back = FindFirstOfKind(L"Back");
    if (!back || back->Format != MapFormat::BspVer3 || !back->World)
        return;
    BspWorld &world = *back->World;
    const TransformKey &p0 = world.Placements[0];
    const TransformKey &p1 = world.Placements[1];
    D3DXMATRIX rx, ry, rz, r0, r0inv;
    D3DXMatrixRotationX(&rx, p0.Rotation.x);
    D3DXMatrixRotationY(&ry, p0.Rotation.y);
    D3DXMatrixRotationZ(&rz, p0.Rotation.z);
    r0 = rx * ry * rz;
    if (!D3DXMatrixInverse(&r0inv, nullptr, &r0))
        D3DXMatrixIdentity(&r0inv);
    const D3DXVECTOR3 back100(0.0f, 0.0f, -100.0f);
    const D3DXVECTOR3 w = Mul(-p1.Position, r0inv);
    const D3DXVECTOR3 &p = p0.Position;
    // The -100 in back100 is added after the rotation, so it doesn't turn with the map. With both
    // placements zero, CameraHeight 0 and CameraEyeHeight 60, the eye is (0, 60, -100), the target
    // (0, 30, -200) and the light (0, 45, -100).
    MapEye = Mul(D3DXVECTOR3(-p.x, CameraEyeHeight + CameraHeight - p.y, -p.z), r0inv) + back100 + w;
    MapTarget = Mul(D3DXVECTOR3(-p.x, CameraHeight + 30.0f - p.y, -p.z - 100.0f), r0inv) + back100 + w;
    ScreenLightPos = Mul(D3DXVECTOR3(-p.x, CameraHeight + 45.0f - p.y, -p.z), r0inv) + back100 + w;

    D3DXMATRIX view, viewInv;
    D3DXMatrixIdentity(&view);
    // Without a device the view stays the identity set above, so the inverse is still defined.
    if (Device)
        Device->GetTransform(D3DTS_VIEW, &view);
    if (!D3DXMatrixInverse(&viewInv, nullptr, &view))
        D3DXMatrixIdentity(&viewInv);
    // Must come before the read of world.Matrices[2], so that the inverse is taken from the matrix
    // as this call leaves it.
    ApplyWorldTransform(world);
    // The placement matrix of placements 0 and 1.
    D3DXMATRIX placeInv;
    const bool hasPlacement = D3DXMatrixInverse(&placeInv, nullptr, &world.Matrices[2]) != nullptr;
    D3DXVECTOR3 origin(0.0f, CameraHeight + 40.0f, 0.0f);
    D3DXVECTOR3 light(0.0f, 0.0f, 292.5f);
    // When the placement can't be inverted, both points skip this step and go through the inverse
    // view alone.
    if (hasPlacement) {
        origin = Mul(origin, placeInv);
        light = Mul(light, placeInv);
    }
    // The placement is undone first and the view second, the reverse of the order in which drawing
    // applies them.
    MapViewOrigin = Mul(origin, viewInv);
    const float viewOrigin[3] = {MapViewOrigin.x, MapViewOrigin.y, MapViewOrigin.z};
    MarkVisibleSurfaces(world, viewOrigin);
    MapLightPosition = Mul(light, viewInv);
    // Taking the eye height off again puts the start at camera base level, and the end lies 50
    // units along the map's turned Y axis. In the example above the probe runs from (0, 0, -100)
    // to (0, 50, -100).
    ProbeStart = MapEye + Mul(D3DXVECTOR3(0.0f, -CameraEyeHeight, 0.0f), r0inv);
    ProbeEnd = ProbeStart + Mul(D3DXVECTOR3(0.0f, 50.0f, 0.0f), r0inv);
    const float eye[3] = {MapEye.x, MapEye.y, MapEye.z};
    FindTouchedEntity(world, eye);
}

// Returns 1 when the file was written, 0 without a device or when writing failed, and the device's
// own error code otherwise. Since 0 also counts as a success HRESULT, callers must compare with 1
// and not use SUCCEEDED.
HRESULT CSR_CharacterRender::SaveBackBuffer(const std::wstring &file) {
    if (!Device)
        return 0;
    D3DDISPLAYMODE mode;
    HRESULT hr = Device->GetDisplayMode(0, &mode);
    if (FAILED(hr))
        return hr;
    IDirect3DSurface9 *surface = nullptr;
    hr = Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (FAILED(hr))
        return hr;
    // Always a BMP file, whatever the name's extension.
    hr = D3DXSaveSurfaceToFileW(file.c_str(), D3DXIFF_BMP, surface, nullptr, nullptr);
    // GetBackBuffer added a reference, so it is released whether or not the save worked; a back
    // buffer still held would make a later device Reset fail.
    surface->Release();
    return SUCCEEDED(hr) ? 1 : 0;
}

// Has to run before the first ToggleFullScreen, because both directions build their mode from
// SavedDisplayMode.
void CSR_CharacterRender::SaveDisplayMode() {
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &SavedDisplayMode);
}

void CSR_CharacterRender::ToggleFullScreen() {
    if (!Owner)
        return;
    // Only these fields are applied, so the refresh rate carried in the saved mode is not
    // requested.
    constexpr DWORD kModeFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if (Embedded == 1) {
        Embedded = 0;
        SetWindowLongW(RenderWindow, GWL_EXSTYLE, 0);
        SetWindowLongW(RenderWindow, GWL_STYLE, static_cast<LONG>(WS_POPUP));
        SetParent(RenderWindow, nullptr);
        MoveWindow(RenderWindow, 0, 0, Owner->FullScreenWidth(), Owner->FullScreenHeight(), TRUE);
        DisplayMode = SavedDisplayMode;
        DisplayMode.dmBitsPerPel = static_cast<DWORD>(Owner->FullScreenBits());
        DisplayMode.dmPelsWidth = static_cast<DWORD>(Owner->FullScreenWidth());
        DisplayMode.dmPelsHeight = static_cast<DWORD>(Owner->FullScreenHeight());
        DisplayMode.dmFields = kModeFields;
        // Embedded is already 0, so the nested call takes the other branch, which never recurses.
        // It also shows and focuses the window, hence the return.
        if (ChangeDisplaySettingsW(&DisplayMode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL && Embedded == 0) {
            ToggleFullScreen(); // the mode was refused: back to the embedded window
            return;
        }
    } else {
        Embedded = 1;
        SetWindowLongW(RenderWindow, GWL_EXSTYLE, 0);
        SetWindowLongW(RenderWindow, GWL_STYLE, static_cast<LONG>(0x5000004C));
        SetParent(RenderWindow, ControlWindow);
        RECT client{0, 0, 0, 0};
        // The window fills the control's client area, whose origin is (0, 0) for a child window.
        GetClientRect(ControlWindow, &client);
        MoveWindow(RenderWindow, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
        // Puts back the saved depth and size, also after a refused full screen mode.
        DisplayMode = SavedDisplayMode;
        DisplayMode.dmFields = kModeFields;
        ChangeDisplaySettingsW(&DisplayMode, CDS_FULLSCREEN);
    }
    ShowWindow(RenderWindow, SW_SHOW);
    SetFocus(RenderWindow);
}
