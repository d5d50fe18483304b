// Mesh drawing: Characters and NPCs, Objects and a background mesh, object by object and face
// group by face group with the renderer's shader pair, and the skinning step before the passes.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "CSR_MeshData.h"
#include "MeshServices.h"
#include "MeshVertex.h"
#include "Skinning.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"

namespace {

// The kind picks the branches of the shared draw. Character sets the pixel shader and obeys the
// mini view and the draw flag, while Object and Back ignore both. Back also skips the map matrix,
// the light and the screen position, and takes only objects whose DrawKind is 0, where the other
// two refuse 0 and 2.
enum class MeshKind { Character, Object, Back };

// Angles are in radians. D3DX multiplies row vectors from the left, so x * y * z turns about X
// first, then Y, then Z. The order matters: with r = (pi/2, 0, pi/2) the point (0, 1, 0) becomes
// (0, 0, 1), but with Z first it would become (-1, 0, 0).
D3DXMATRIX Rotation(const D3DXVECTOR3 &r) {
    D3DXMATRIX x, y, z;
    D3DXMatrixRotationX(&x, r.x);
    D3DXMatrixRotationY(&y, r.y);
    D3DXMatrixRotationZ(&z, r.z);
    return x * y * z;
}

// The ramp of the render method, or null when the method binds no textures.
IDirect3DTexture9 *RampOf(const CSR_CharacterRender &r, bool &bind) {
    // Callers must test bind and not the returned pointer: a ramp that is itself null still comes
    // back with bind true.
    bind = true;
    switch (r.RenderMethod) {
    case -1:
    case 2:
        return r.FlatRamp;
    case 0:
        return r.SoftRamp;
    case 1:
        return r.BandRamp;
    default:
        bind = false;
        return nullptr;
    }
}

// One draw of a render item's mesh: the steps shared by the three mesh kinds.
class MeshDraw {
public:
    // Reads item->Mesh at once and keeps borrowed pointers, so the item and its mesh must be
    // non-null and, like the map matrix, outlive Run.
    MeshDraw(CSR_CharacterRender &render, CSR_RenderItem *item, MeshKind kind, int miniViewPass, int drawFlag,
             const D3DXMATRIX *mapMatrix)
        : r_(render), device_(render.Device), item_(item), mesh_(item->Mesh), kind_(kind),
          miniView_(miniViewPass != 0), drawFlag_(drawFlag != 0), mapMatrix_(mapMatrix) {}

    void Run() {
        if (FAILED(device_->BeginScene())) {
            if (kind_ == MeshKind::Back)
                device_->EndScene();
            return;
        }
        // Both sides of each face are drawn in the shadow pass. Run sets the counter-clockwise
        // mode again at its end.
        device_->SetRenderState(D3DRS_CULLMODE, r_.InShadowPass ? D3DCULL_NONE : D3DCULL_CCW);
        device_->SetFVF(MESH_VERTEX_FVF);
        device_->SetRenderState(D3DRS_ZENABLE, TRUE);
        device_->SetVertexShader(r_.VertexShader);
        // Without a declaration (its creation failed) the vertex format just set stays in force.
        if (r_.VertexDeclaration)
            device_->SetVertexDeclaration(r_.VertexDeclaration);
        // Object and Back set no pixel shader here, so they draw with whichever one the device
        // already holds.
        if (kind_ == MeshKind::Character)
            device_->SetPixelShader(r_.PixelShader);
        device_->SetRenderState(D3DRS_LIGHTING, TRUE);
        device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        // Kind word and id must both match, and an empty SelectedKind means no selection. Solid
        // fill was set just before, so an item that fails the test doesn't inherit wireframe.
        if (!r_.SelectedKind.empty() && r_.SelectedKind == item_->Kind.Word() && r_.SelectedId == item_->Id &&
            !r_.SuppressSelection)
            device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        if (!mesh_->ViewMatrix) // kept between draws: its value is the view read here
            mesh_->ViewMatrix = std::make_unique<D3DXMATRIX>();
        // This copy is the base from which every object's view is built and the value put back
        // after the loop, so it must be read before the first object changes D3DTS_VIEW.
        device_->GetTransform(D3DTS_VIEW, mesh_->ViewMatrix.get());
        device_->GetTransform(D3DTS_VIEW, &view_);
        // D3DXMatrixInverse returns null for a singular matrix; the identity then keeps the later
        // node transform defined.
        if (!D3DXMatrixInverse(&viewInverse_, nullptr, &view_))
            D3DXMatrixIdentity(&viewInverse_);
        // Reset to the plain view on each draw, because DrawObject multiplies object translations
        // onto it and they would otherwise pile up from one draw to the next.
        device_->GetTransform(D3DTS_VIEW, &item_->DrawView);
        placement1_ = r_.GetMapPlacement1();
        // The pick projects the objects through the same map matrix as this draw.
        if (kind_ != MeshKind::Back && mapMatrix_)
            mesh_->DrawnMapMatrix = *mapMatrix_;
        else
            mesh_->DrawnMapMatrix.reset();
        SetPixelInt(r_.hAlphaBlend, 1);
        r_.ItemBoxes.Touch(item_); // drawing sets the objects' drawn positions

        // DrawOrder holds indices into Objects and sets the drawing sequence. When DrawObject
        // returns false it has already called EndScene, so Run leaves without ending the scene a
        // second time.
        for (WORD index : mesh_->DrawOrder)
            if (!DrawObject(index))
                return; // the mini view has nothing to draw in the shadow pass
        device_->EndScene();
        device_->SetRenderState(D3DRS_ZENABLE, TRUE);
        // Each object left its own placement, and perhaps the map matrix, in D3DTS_VIEW. Without
        // this the next item would read that as its camera.
        if (mesh_->ViewMatrix)
            device_->SetTransform(D3DTS_VIEW, mesh_->ViewMatrix.get());
        if (kind_ == MeshKind::Back)
            ClearMeshTextureStages(device_);
        // Undoes the wireframe of a selected item and the shadow pass's cull mode, so neither
        // leaks into later drawing.
        device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }

private:
    // The node point through the world and view transforms now in force: the point, in the
    // camera's frame, that the item's screen position projects.
    void RecordEmitterAnchor(const D3DXVECTOR3 &node) {
        // Read back from the device and not taken from view_, since by now the view also holds the
        // object's placement and the map matrix.
        D3DXMATRIX world, view;
        device_->GetTransform(D3DTS_WORLD, &world);
        device_->GetTransform(D3DTS_VIEW, &view);
        item_->EmitterAnchor = TransformPosition(node, world * view);
        item_->EmitterAnchorDrawn = true;
        anchored_ = true;
    }

    // Does nothing without a constant table or a handle, so callers needn't check either.
    void SetPixelInt(const char *handle, int value) {
        if (r_.PixelConstants && handle)
            r_.PixelConstants->SetInt(device_, handle, value);
    }

    // Buffers run parallel to Objects: buffer i belongs to object i. A missing one yields null,
    // and DrawObject then skips that object.
    IDirect3DVertexBuffer9 *VertexBuffer(size_t index) const {
        if (index >= mesh_->VertexBuffers.size())
            return nullptr;
        return static_cast<IDirect3DVertexBuffer9 *>(mesh_->VertexBuffers[index]);
    }

    // False when the draw ends here (the scene already ended).
    bool DrawObject(WORD index) {
        if (index >= mesh_->Objects.size())
            return true;
        CSR_MeshObject &object = *mesh_->Objects[index];
        // A hidden Back object is dropped here. A hidden Character or Object part goes on, so its
        // drawn position, key and screen point stay current; its visibility is tested only before
        // the face groups.
        if (kind_ == MeshKind::Back) {
            if (object.Visible == 0 || object.DrawKind != 0)
                return true;
        } else if (object.DrawKind == 0 || object.DrawKind == 2) {
            return true;
        }
        IDirect3DVertexBuffer9 *vertices = VertexBuffer(index);
        if (!vertices)
            return true;

        TransformKey kept;
        // For the mini view the object's placement is swapped for a default one while its matrix
        // is computed, then put back. A BSP_VER3 background with a map matrix keeps the real
        // placement.
        const bool miniView = kind_ == MeshKind::Character && miniView_ &&
                              !(r_.BackFormat == L"BSP_VER3" && mapMatrix_ != nullptr);
        if (miniView) {
            if (r_.InShadowPass) {
                device_->EndScene();
                return false;
            }
            kept = object.Placement;
            object.Placement = TransformKey{};
        }
        // Taken before ComputeObjectMatrix receives the object, so the test below sees the state
        // on entry.
        const bool firstDraw = !object.ObjectMatrix;
        // Starts from the saved view each time, so one object's placement doesn't carry over into
        // the next.
        D3DXMATRIX placed = *mesh_->ViewMatrix;
        const INT key = ComputeObjectMatrix(r_.InShadowPass ? &r_ : nullptr, &placed, &object);
        device_->SetTransform(D3DTS_VIEW, &placed);
        if (miniView)
            object.Placement = kept;
        if (kind_ == MeshKind::Character && firstDraw) {
            D3DXVECTOR3 mapPosition;
            r_.UpdateItemMapPosition(item_->Id, item_->Kind.Word(), &mapPosition);
        }
        // The key is used only when it lies inside ObjKeys. With 4 keys, 0 to 3 are accepted,
        // while -1 or 4 gives null, CurrentObjKey becomes -1 and the placement stands alone.
        const TransformKey *objectKey =
            key >= 0 && static_cast<size_t>(key) < object.ObjKeys.size() ? &object.ObjKeys[key] : nullptr;
        // The placement has been restored by now, so the recorded position is the real one even in
        // the mini view.
        D3DXVECTOR3 position = object.Placement.Position;
        object.CurrentObjKey = objectKey ? key : -1;
        if (objectKey)
            position += objectKey->Position;
        object.DrawnPosition = position;
        if (kind_ != MeshKind::Back) {
            D3DXMATRIX move;
            D3DXMatrixTranslation(&move, position.x, position.y, position.z);
            item_->DrawView = item_->DrawView * move;
            // The view read back already holds the object's placement. Multiplying the map matrix
            // on the right applies it after that placement and the camera view.
            if (mapMatrix_) {
                D3DXMATRIX current;
                device_->GetTransform(D3DTS_VIEW, &current);
                current = current * *mapMatrix_;
                device_->SetTransform(D3DTS_VIEW, &current);
            }
        }
        if (kind_ == MeshKind::Character && r_.BackFormat == L"BSP_VER3" && !mapMatrix_) {
            object.Placement = kept;
            // Replaces the position stored above with the negated map placement, z shifted by a
            // further -90: (10, 5, 30) gives (-10, -5, -120).
            if (placement1_) {
                const D3DXVECTOR3 &p = placement1_->Position;
                object.DrawnPosition = D3DXVECTOR3(-p.x, -p.y, -90.0f - p.z);
            }
        }
        if (kind_ != MeshKind::Back) {
            // With an invertible view the two transforms cancel, leaving NodePosition up to
            // rounding. Each object overwrites ScreenX and ScreenY, so the last one processed
            // decides them, whereas the emitter anchor comes from the first.
            const D3DXVECTOR3 node =
                TransformPosition(TransformPosition(object.NodePosition, view_), viewInverse_);
            ProjectPointToScreen(device_, node, &item_->ScreenX, &item_->ScreenY);
            if (!anchored_ && !miniView_) // the mini view is a picture of its own
                RecordEmitterAnchor(node);
            // The light is turned by the summed angles of placement and key, then by the map's own
            // rotation when a map matrix is in use.
            D3DXVECTOR3 turn = object.Placement.Rotation;
            if (objectKey)
                turn += objectKey->Rotation;
            D3DXVECTOR3 light = TransformPosition(r_.LightDirection, Rotation(turn));
            if (placement1_ && mapMatrix_)
                light = TransformPosition(light, Rotation(placement1_->Rotation));
            if (r_.VertexConstants && r_.hLightDirection) {
                const D3DXVECTOR4 value(light.x, light.y, light.z, 1.0f);
                r_.VertexConstants->SetVector(device_, r_.hLightDirection, &value);
            }
        }
        // Back objects passed their own visibility test earlier; the item's flag still stops their
        // triangles in DrawGroup.
        const bool visible = kind_ == MeshKind::Back || (object.Visible != 0 && item_->Visible != 0);
        if (visible && !object.FaceGroups.empty())
            for (auto &group : object.FaceGroups)
                DrawGroup(object, group, vertices);
        return true;
    }

    void DrawGroup(const CSR_MeshObject &object, const CSR_FaceGroup &group,
                   IDirect3DVertexBuffer9 *vertices) {
        // A group naming no material or no index buffer is skipped.
        const INT material = group.DrawMaterialId;
        if (material < 0 || static_cast<size_t>(material) >= mesh_->Materials.size())
            return;
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        D3DMATERIAL9 converted;
        if (kind_ != MeshKind::Character)
            SetMeshMaterial(&converted, mesh_, device_, material, 1.0f);
        bool bind = false;
        IDirect3DTexture9 *ramp = RampOf(r_, bind);
        if (bind)
            SetMeshTextures(device_, mesh_->Textures, ramp, r_.FlatRamp, material);
        // The shadow texture is bound only outside the shadow pass and for methods 0 and 1.
        // Otherwise the flat ramp takes the stage, so no shadow texture from an earlier draw stays
        // there.
        const DWORD shadowStage = static_cast<DWORD>(r_.ShadowStage);
        if (!r_.InShadowPass && (r_.ShadowMethod == 0 || r_.ShadowMethod == 1) && r_.ShadowTexture)
            device_->SetTexture(shadowStage, r_.ShadowTexture);
        else
            device_->SetTexture(shadowStage, r_.FlatRamp);
        // World and view come from the device because the view now includes placement and map
        // matrix; the projection comes from the renderer. Row vectors need the order world, view,
        // projection.
        D3DXMATRIX world, view;
        device_->GetTransform(D3DTS_WORLD, &world);
        device_->GetTransform(D3DTS_VIEW, &view);
        const D3DXMATRIX wvp = world * view * r_.ProjectionMatrix;
        if (r_.VertexConstants && r_.hWorldViewProjMatrix)
            r_.VertexConstants->SetMatrix(device_, r_.hWorldViewProjMatrix, &wvp);
        SetPixelInt(r_.hModulateRatio1, 1);
        const INT ib = group.IndexBufferIndex;
        if (ib < 0 || static_cast<size_t>(ib) >= mesh_->IndexBuffers.size() || !mesh_->IndexBuffers[ib])
            return;
        auto *indices = static_cast<IDirect3DIndexBuffer9 *>(mesh_->IndexBuffers[ib]);
        if (kind_ == MeshKind::Character) {
            SetMeshMaterial(&converted, mesh_, device_, material, 1.0f);
            device_->SetStreamSource(0, vertices, 0, MESH_VERTEX_STRIDE);
        } else {
            device_->SetStreamSource(0, vertices, 0, MESH_VERTEX_STRIDE);
            SetMeshMaterial(&converted, mesh_, device_, material, 1.0f);
            device_->SetStreamSource(0, vertices, 0, MESH_VERTEX_STRIDE);
        }
        device_->SetIndices(indices);
        // A Character with the flag off still goes through every step above, positions and shader
        // constants included, but emits no triangles.
        const bool draw = kind_ == MeshKind::Character ? drawFlag_ : true;
        // Each face is one triangle of three indices, read from the start of the group's buffer:
        // 12 faces consume 36 indices.
        if (item_->Visible != 0 && draw)
            device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, object.VertexCount, 0,
                                          static_cast<UINT>(group.Faces.size()));
    }

    CSR_CharacterRender &r_;
    IDirect3DDevice9 *device_;
    CSR_RenderItem *item_;
    CSR_MeshData *mesh_;
    MeshKind kind_;
    bool miniView_;
    bool drawFlag_;
    const D3DXMATRIX *mapMatrix_;
    // The camera view on entry to Run and its inverse, without any object placement; neither is
    // set before Run.
    D3DXMATRIX view_, viewInverse_;
    // Points into the map's world, or stays null when no Back item has one.
    TransformKey *placement1_ = nullptr;
    bool anchored_ = false; // the first drawn object has given the item's emitter anchor
};

} // namespace

// Device, item and mesh are checked here and in the two entry points below because MeshDraw uses
// them unchecked.
void CSR_CharacterRender::DrawCharacter(CSR_RenderItem *item, int miniViewPass, int drawFlag,
                                        const D3DXMATRIX *mapMatrix) {
    if (Device && item && item->Mesh)
        MeshDraw(*this, item, MeshKind::Character, miniViewPass, drawFlag, mapMatrix).Run();
}

void CSR_CharacterRender::DrawObject(CSR_RenderItem *item, const D3DXMATRIX *mapMatrix) {
    if (Device && item && item->Mesh)
        MeshDraw(*this, item, MeshKind::Object, 0, 1, mapMatrix).Run();
}

void CSR_CharacterRender::DrawBackMesh(CSR_RenderItem *item) {
    if (Device && item && item->Mesh)
        MeshDraw(*this, item, MeshKind::Back, 0, 1, nullptr).Run();
}

// Hands SkinMesh the same vertex buffers that MeshDraw later streams, so it has to run before the
// drawing that should show the new pose. Nothing is skinned while the mini view is hidden.
void CSR_CharacterRender::UpdateSkinnedItems() {
    if (!Owner || !Owner->MiniViewShown())
        return;
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        const sc::vocab::ItemKind kind = item->Kind.Kind();
        if (item->Mesh && (kind == sc::vocab::ItemKind::Character || kind == sc::vocab::ItemKind::NPC))
            SkinMesh(item->Mesh, item->Mesh->VertexBuffers);
    }
}
