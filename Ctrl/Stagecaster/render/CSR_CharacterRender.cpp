// Construction, render items and the BSP map of the Back item.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "AssetLoading.h"
#include "CSR_MeshData.h"
#include "base/crt.h"
#include "base/format.h"
#include "base/path.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "map/BspWorld.h"
#include "win/window.h"

#include <ctime>
#include <string_view>

CSR_CharacterRender::CSR_CharacterRender(HINSTANCE instance, CSR_RenderOwner *owner)
    : Owner(owner), Instance(instance) {
    D3DXMatrixIdentity(&ViewMatrix);
    D3DXMatrixIdentity(&ProjectionMatrix);
    Camera.Eye = D3DXVECTOR3(0.0f, 0.0f, -100.0f);
    Camera.Target = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    Camera.Up = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    Camera.Near = 0.01f;
    Camera.Far = 1536.0f;
    // The shadow light looks at the scene from the camera's eye turned 75 degrees about X.
    D3DXMatrixRotationX(&LightRotation, 1.3089967f);
    D3DXVec3TransformCoord(&LightPosition, &Camera.Eye, &LightRotation);
    LightTarget = Camera.Target;
}

CSR_CharacterRender::~CSR_CharacterRender() {
    SAFE_RELEASE(VertexShader);
    SAFE_RELEASE(VertexDeclaration);
    SAFE_RELEASE(PixelShader);
    SAFE_RELEASE(VertexConstants);
    SAFE_RELEASE(PixelConstants);
    // A space whose device outlives it (DestroyView before the window goes) never sees the
    // device-destroyed call: its ramps and targets go here.
    ReleaseRamps();
    ReleaseTargets();
    Camera.Keys.clear();
    // The render items are freed by the space before the renderer goes.
    Items.RemoveAll();
    ItemBoxes.Reset();
}

void CSR_CharacterRender::Init(HWND renderWindow) {
    RenderWindow = renderWindow;
    srand(static_cast<unsigned>(std::time(nullptr)));
}

namespace {

// Equal texts, compared in place: the kinds are a few letters long.
bool SameText(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The look-up key of (id, kind) for the four record kinds; false for any other kind.
bool RecordKey(int id, const sc::vocab::ItemKindText &kind, uint64_t &key) {
    using sc::vocab::ItemKind;
    int code = -1;
    switch (kind.Kind()) {
    case ItemKind::Character:
        code = 0;
        break;
    case ItemKind::NPC:
        code = 1;
        break;
    case ItemKind::Object:
        code = 2;
        break;
    case ItemKind::Back:
        code = 3;
        break;
    default:
        break;
    }
    key = static_cast<uint64_t>(static_cast<uint32_t>(id)) << 2 | static_cast<uint64_t>(code & 3);
    return code >= 0;
}

} // namespace

CSR_RenderItem *CSR_CharacterRender::FindItem(int id, const sc::vocab::ItemKindText &kind) const {
    uint64_t key = 0;
    const bool keyed = RecordKey(id, kind, key);
    if (keyed) {
        // The last record found first (one item's transform looks it up several times over),
        // then the one after it (a pass over the items meets the records in their order), then
        // where this one was found before.
        auto hit = [&](INT_PTR at) -> CSR_RenderItem * {
            if (at < 0 || at >= Items.GetSize())
                return nullptr;
            auto *item = static_cast<CSR_RenderItem *>(Items[at]);
            return item->Id == id && item->Kind.SameWord(kind) ? item : nullptr;
        };
        if (lastKey_ == key) {
            if (CSR_RenderItem *item = hit(lastAt_))
                return item;
        } else if (CSR_RenderItem *item = hit(lastAt_ + 1)) {
            lastKey_ = key;
            ++lastAt_;
            return item;
        }
        auto at = recordAt_.find(key);
        if (at != recordAt_.end())
            if (CSR_RenderItem *item = hit(at->second)) {
                lastKey_ = key;
                lastAt_ = at->second;
                return item;
            }
    }
    if (keyed) {
        // The records with that Id, in their order: the first of the kind is the one a walk of
        // all records finds.
        for (INT_PTR i : RecordsWithId(id)) {
            auto *item = static_cast<CSR_RenderItem *>(Items[i]);
            if (item->Kind.SameWord(kind)) {
                recordAt_[key] = i;
                lastKey_ = key;
                lastAt_ = i;
                return item;
            }
        }
        return nullptr;
    }
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (item->Id == id && item->Kind.SameWord(kind))
            return item;
    }
    return nullptr;
}

namespace {

CSR_RenderItem *FirstOfKind(const CPtrArray &items, std::wstring_view kind) {
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(items[i]);
        if (SameText(item->Kind.Word(), kind))
            return item;
    }
    return nullptr;
}

} // namespace

CSR_RenderItem *CSR_CharacterRender::FindFirstOfKind(const wchar_t *kind) const {
    return FirstOfKind(Items, kind);
}

CSR_RenderItem *CSR_CharacterRender::FindFirstOfKind(const sc::vocab::ItemKindText &kind) const {
    return FirstOfKind(Items, kind.Word());
}

PositionList CSR_CharacterRender::RecordsWithId(int id) const {
    return recordsById_.Find(Items, id, 0, [](const void *record) { return static_cast<const CSR_RenderItem *>(record)->Id; });
}

CSR_RenderItem *CSR_CharacterRender::SetItem(CSR_MeshData *mesh, int tag, int id,
                                             const sc::vocab::ItemKindText &kind, const std::wstring &name) {
    ItemBoxes.Reset();
    INT_PTR index = -1;
    for (INT_PTR i : RecordsWithId(id))
        if (static_cast<CSR_RenderItem *>(Items[i])->Kind.SameWord(kind)) {
            index = i;
            break;
        }
    if (mesh) {
        CSR_RenderItem *item = nullptr;
        if (index >= 0) {
            item = static_cast<CSR_RenderItem *>(Items[index]);
            if (item->Mesh && item->Mesh != mesh) {
                item->Mesh->ReleaseDeviceObjects();
                delete item->Mesh;
            }
            item->Mesh = nullptr;
        } else if (uint64_t key; RecordKey(id, kind, key)) { // one of the four record kinds
            item = new CSR_RenderItem;
        } else {
            return nullptr;
        }
        item->Id = id;
        item->Tag = tag;
        item->Kind = kind;
        item->Name = name;
        item->Mesh = mesh;
        if (kind.Is(sc::vocab::ItemKind::Back))
            item->Format = MapFormat::NormalVer1;
        if (index < 0)
            Items.Add(item);
        return item;
    }
    if (index < 0)
        return nullptr;
    auto *item = static_cast<CSR_RenderItem *>(Items[index]);
    if (item->Mesh) {
        item->Mesh->ReleaseDeviceObjects();
        delete item->Mesh;
        item->Mesh = nullptr;
    }
    const sc::vocab::ItemKind itemKind = item->Kind.Kind();
    if (itemKind == sc::vocab::ItemKind::Back) {
        DestroyBackRenderItem(item);
        delete item;
    } else if (itemKind == sc::vocab::ItemKind::Object) {
        DeleteRenderItem(item);
    } else {
        item->Kind.clear();
        item->Name.clear();
        delete item;
    }
    Items.RemoveAt(index);
    // The index by Id follows the removal rather than being built again at the next look-up.
    recordsById_.Removed(Items, index, id, 0);
    return nullptr;
}

void CSR_CharacterRender::LoadBspMap(const std::wstring &path, bool useShaderScripts) {
    if (!sc::PathExists(path) || !Device)
        return;
    CSR_RenderItem *back = FindFirstOfKind(L"Back");
    if (!back) {
        back = new CSR_RenderItem;
        back->Id = 1;
        back->Tag = 1;
        Items.Add(back);
    }
    back->Kind = sc::vocab::ItemKindText(sc::vocab::ItemKind::Back);
    back->Format = MapFormat::BspVer3;
    if (back->World) {
        DestroyBspWorld(*back->World);
        delete back->World;
        back->World = nullptr;
    }
    auto *world = new BspWorld;
    ConstructBspWorld(*world, Device, useShaderScripts);
    CString style(Owner ? Owner->RenderStyle().c_str() : L"");
    if (LoadBspWorld(*world, path, style, useShaderScripts)) {
        back->World = world;
        SetupCamera();
    } else {
        // Told to the user as a refused mesh is; the Back stays without a map.
        ReportRefusedFile(L"map", path, world->LoadError);
        DestroyBspWorld(*world);
        delete world;
    }
    UpdateMapCamera();
}

void CSR_CharacterRender::FreeBspMap() {
    CSR_RenderItem *back = FindFirstOfKind(L"Back");
    if (!back)
        return;
    if (back->Mesh)
        back->Mesh->ReleaseDeviceObjects();
    if (back->World) {
        DestroyBspWorld(*back->World);
        delete back->World;
        back->World = nullptr;
    }
}

void CSR_CharacterRender::SetupCamera() {
    Camera.Fov = 70.0f;
    const float aspect = WindowHeight ? static_cast<float>(WindowWidth) / WindowHeight : 1.0f;
    D3DXMatrixPerspectiveFovLH(&ProjectionMatrix, 1.2217305f, aspect, Camera.Near, Camera.Far);
    AspectPercent = static_cast<int32_t>(aspect * 100.0f);
    D3DXMatrixLookAtLH(&ViewMatrix, &Camera.Eye, &Camera.Target, &Camera.Up);
    if (Device) {
        Device->SetTransform(D3DTS_PROJECTION, &ProjectionMatrix);
        Device->SetTransform(D3DTS_VIEW, &ViewMatrix);
    }
}
