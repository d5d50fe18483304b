// Batched textured quads in screen space (or object space) over the device.
#include "d3dx/d3dx9.h"

#include "device_child.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// The field order must match the XYZRHW, DIFFUSE and TEX1 format set in DrawQueue, since the array
// goes to the device as raw memory with this struct's size as stride.
struct SpriteVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
// The same layout without rhw, for positions the device still transforms by its matrices.
struct ObjectVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};

// Queues quads between Begin and End and draws them in texture runs. Begin saves the device state
// and sets its own, Draw computes corners and queues them, Flush sorts and draws, and End draws
// what is left and restores the state. With joined flushes, Flush only sorts and the drawing waits
// for End. Each queued quad holds a reference on its texture, which Discard gives back.
class Sprite final : public DeviceChild<ID3DXSprite> {
public:
    explicit Sprite(IDirect3DDevice9 *device) : DeviceChild(device) {
        D3DXMatrixIdentity(&transform_);
        D3DXMatrixIdentity(&world_);
        D3DXMatrixIdentity(&view_);
    }
    ~Sprite() {
        // Quads still queued hold texture references, which must be released even if End was never
        // called.
        Discard();
        if (saved_)
            saved_->Release();
    }

    HRESULT GetTransform(D3DXMATRIX *m) override {
        if (!m)
            return D3DERR_INVALIDCALL;
        *m = transform_;
        return D3D_OK;
    }
    HRESULT SetTransform(const D3DXMATRIX *m) override {
        if (!m)
            return D3DERR_INVALIDCALL;
        transform_ = *m;
        return D3D_OK;
    }
    HRESULT SetWorldViewRH(const D3DXMATRIX *world, const D3DXMATRIX *view) override {
        // Handedness makes no difference here: the matrices are only stored, and they reach the
        // device only in object space mode.
        return SetWorldViewLH(world, view);
    }
    HRESULT SetWorldViewLH(const D3DXMATRIX *world, const D3DXMATRIX *view) override {
        // A null matrix keeps the one set before, so either can be changed alone.
        if (world)
            world_ = *world;
        if (view)
            view_ = *view;
        return D3D_OK;
    }

    HRESULT Begin(DWORD flags) override {
        // Begin does not nest; End or a lost device must come first.
        if (begun_)
            return D3DERR_INVALIDCALL;
        flags_ = flags;
        if (!(flags & D3DXSPRITE_DONOTSAVESTATE)) {
            if (saved_) {
                // The state block is made once and kept. Creating it already captures the current
                // state, so only later calls need Capture. If creation fails the sprite still
                // draws, but End has nothing to restore.
                saved_->Capture();
            } else if (FAILED(device_->CreateStateBlock(D3DSBT_ALL, &saved_))) {
                saved_ = nullptr;
            }
        }
        begun_ = true;
        // This must follow the capture above, or the block would save the sprite's own states
        // instead of the caller's.
        if (!(flags & D3DXSPRITE_DONOTMODIFY_RENDERSTATE))
            SetStates();
        return D3D_OK;
    }

    HRESULT Draw(IDirect3DTexture9 *texture, const RECT *src, const D3DXVECTOR3 *center,
                 const D3DXVECTOR3 *position, D3DCOLOR color) override {
        if (!begun_ || !texture)
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC d;
        texture->GetLevelDesc(0, &d);
        // Without a source rectangle the whole top level is used.
        RECT r = src ? *src : RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
        D3DXVECTOR3 c = center ? *center : D3DXVECTOR3(0, 0, 0);
        D3DXVECTOR3 p = position ? *position : D3DXVECTOR3(0, 0, 0);
        float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top);
        Quad q;
        q.texture = texture;
        // Keeps the texture alive until the quad is drawn, so the caller may release its own
        // reference right after Draw.
        texture->AddRef();
        // Corners in order: top left, top right, bottom left, bottom right. The triangle indices
        // in DrawQueue rely on this order.
        const float cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
        for (int i = 0; i < 4; ++i) {
            // The center is the point of the quad that lands on the position. A 64x32 quad with
            // center (32, 16) at (100, 50) spans (68, 34) to (132, 66) before the transform.
            D3DXVECTOR3 local(cx[i] - c.x + p.x, cy[i] - c.y + p.y, p.z - c.z);
            D3DXVECTOR3 t;
            // The transform is applied now, so a later SetTransform affects only quads drawn after
            // it.
            D3DXVec3TransformCoord(&t, &local, &transform_);
            q.pos[i] = t;
            // Texels become 0 to 1 coordinates: a left edge of 32 and a width of 64 in a 256 wide
            // texture give u from 0.125 to 0.375.
            q.uv[i][0] = (r.left + cx[i]) / static_cast<float>(d.Width);
            q.uv[i][1] = (r.top + cy[i]) / static_cast<float>(d.Height);
        }
        q.color = color;
        q.order = static_cast<int>(queue_.size());
        queue_.push_back(q);
        return D3D_OK;
    }

    HRESULT Flush() override {
        if (!begun_)
            return D3DERR_INVALIDCALL;
        // Only quads added since the last joined flush are sorted. Without joined flushes flushed_
        // is 0, so the whole queue is.
        Order(flushed_);
        if (flags_ & D3DXSPRITE_JOINFLUSHES) {
            // If 10 quads are flushed and 5 more are added, the next flush sorts only quads 10 to
            // 14, so the groups keep their order.
            flushed_ = queue_.size(); // drawn at End
            return D3D_OK;
        }
        DrawQueue();
        Discard();
        return D3D_OK;
    }

    HRESULT End() override {
        if (!begun_)
            return D3DERR_INVALIDCALL;
        // Sorts the last group and, without joined flushes, also draws it; the branch below draws
        // the joined groups together.
        Flush();
        if (flags_ & D3DXSPRITE_JOINFLUSHES) {
            DrawQueue();
            Discard();
        }
        begun_ = false;
        // The flags are those given to Begin, so state is restored only if this batch saved it,
        // not from a block left by an earlier one.
        if (saved_ && !(flags_ & D3DXSPRITE_DONOTSAVESTATE))
            saved_->Apply();
        return D3D_OK;
    }

    // Direct3D 9 cannot reset a device while state blocks exist, so the block is released here and
    // the next saving Begin makes a new one. Queued quads are dropped undrawn.
    HRESULT OnLostDevice() override {
        Discard();
        begun_ = false;
        if (saved_) {
            saved_->Release();
            saved_ = nullptr;
        }
        return D3D_OK;
    }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    struct Quad {
        IDirect3DTexture9 *texture = nullptr;
        D3DXVECTOR3 pos[4];
        float uv[4][2];
        D3DCOLOR color = 0;
        int order = 0;
    };

    // Sorts the quads queued from `first` on as the flags ask (stable: equal keys keep their order).
    void Order(size_t first) {
        const auto from = queue_.begin() + static_cast<std::ptrdiff_t>(std::min(first, queue_.size()));
        // Pointer order has no meaning of its own; it only brings quads of one texture together so
        // that DrawQueue finds longer runs.
        if (flags_ & D3DXSPRITE_SORT_TEXTURE)
            std::stable_sort(from, queue_.end(),
                             [](const Quad &a, const Quad &b) { return a.texture < b.texture; });
        // Runs after the texture sort, so depth decides and texture order remains only among equal
        // depths. The depth of a quad is that of its first corner, and back to front wins if both
        // depth flags are set.
        if (flags_ & D3DXSPRITE_SORT_DEPTH_BACKTOFRONT)
            std::stable_sort(from, queue_.end(),
                             [](const Quad &a, const Quad &b) { return a.pos[0].z > b.pos[0].z; });
        else if (flags_ & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK)
            std::stable_sort(from, queue_.end(),
                             [](const Quad &a, const Quad &b) { return a.pos[0].z < b.pos[0].z; });
    }

    // Draws the queue in its order, each run of quads of one texture in draws of at most
    // kQuadsPerDraw quads: the vertices of a long queue are never all built at once.
    void DrawQueue() {
        if (queue_.empty())
            return;
        bool object = (flags_ & D3DXSPRITE_OBJECTSPACE) != 0;
        if (object) {
            // Only world and view are set; the projection stays as the caller left it.
            device_->SetTransform(D3DTS_WORLD, &world_);
            device_->SetTransform(D3DTS_VIEW, &view_);
        }
        device_->SetFVF(object ? (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)
                               : (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
        // Two triangles per quad, sharing the edge between corners 1 and 2, so each quad takes 6
        // vertices.
        static const int corner[6] = {0, 1, 2, 2, 1, 3};
        size_t i = 0;
        while (i < queue_.size()) {
            size_t j = i;
            // Only neighbours are joined: textures A, A, B, A make three runs, since the queue
            // order must be kept.
            while (j < queue_.size() && queue_[j].texture == queue_[i].texture)
                ++j;
            device_->SetTexture(0, queue_[i].texture);
            for (size_t from = i; from < j; from += kQuadsPerDraw) {
                // A run of 2500 quads goes out as draws of 1024, 1024 and 452.
                const size_t to = std::min(j, from + kQuadsPerDraw);
                const UINT triangles = static_cast<UINT>((to - from) * 2);
                if (object) {
                    // Clearing keeps the memory, so later draws can reuse it without a new
                    // allocation.
                    objectVertices_.clear();
                    for (size_t k = from; k < to; ++k)
                        for (int n : corner) {
                            const Quad &q = queue_[k];
                            objectVertices_.push_back(
                                {q.pos[n].x, q.pos[n].y, q.pos[n].z, q.color, q.uv[n][0], q.uv[n][1]});
                        }
                    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, objectVertices_.data(),
                                             sizeof(ObjectVertex));
                } else {
                    screenVertices_.clear();
                    // Half a pixel back so that texel edges meet pixel edges.
                    for (size_t k = from; k < to; ++k)
                        for (int n : corner) {
                            const Quad &q = queue_[k];
                            // The positions are already in pixels; an rhw of 1 means no
                            // perspective.
                            screenVertices_.push_back({q.pos[n].x - 0.5f, q.pos[n].y - 0.5f, q.pos[n].z, 1.0f,
                                                       q.color, q.uv[n][0], q.uv[n][1]});
                        }
                    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, screenVertices_.data(),
                                             sizeof(SpriteVertex));
                }
            }
            i = j;
        }
    }

    // Gives back the texture references and empties the queue. It must follow DrawQueue, which
    // uses the raw texture pointers.
    void Discard() {
        for (Quad &q : queue_)
            q.texture->Release();
        queue_.clear();
        // The mark is an index into the queue, so it has to go back to zero with it.
        flushed_ = 0;
        // A queue grown far past a usual batch gives its room back once drawn.
        if (queue_.capacity() > kKeptQuads)
            std::vector<Quad>().swap(queue_);
    }

    // Sets up fixed-function drawing of one texture, and reads flags_, so Begin must store the
    // flags first.
    void SetStates() {
        IDirect3DDevice9 *d = device_;
        bool blend = (flags_ & D3DXSPRITE_ALPHABLEND) != 0;
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
        // Together with the reference of 0 and GREATER below, this skips fully transparent pixels
        // when blending is on; without blending they are drawn.
        d->SetRenderState(D3DRS_ALPHATESTENABLE, blend);
        d->SetRenderState(D3DRS_ALPHAREF, 0);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        d->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
        // Screen space sprites ignore depth and cover each other in queue order; object space ones
        // are tested against the scene.
        d->SetRenderState(D3DRS_ZENABLE, (flags_ & D3DXSPRITE_OBJECTSPACE) ? D3DZB_TRUE : D3DZB_FALSE);
        // Color and alpha are both the texture times the quad's color, so opaque white leaves the
        // texture as it is.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        // Ends the stage chain after stage 0, so textures the caller bound to later stages have no
        // effect.
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // With a shader still bound, the device would not use the texture stage setup above.
        d->SetVertexShader(nullptr);
        d->SetPixelShader(nullptr);
    }

    // Null until a Begin that saves state, after a lost device, or when the block could not be
    // created.
    IDirect3DStateBlock9 *saved_ = nullptr;
    D3DXMATRIX transform_, world_, view_;
    DWORD flags_ = 0;
    bool begun_ = false;
    static constexpr size_t kQuadsPerDraw = 1024, kKeptQuads = 4096;
    // Each entry owns one texture reference, so entries may leave only through Discard.
    std::vector<Quad> queue_;
    size_t flushed_ = 0; // quads before this one are ordered and wait for End (joined flushes)
    // The vertices of one draw, kept from one draw to the next (at most kQuadsPerDraw quads').
    std::vector<SpriteVertex> screenVertices_;
    std::vector<ObjectVertex> objectVertices_;
};

} // namespace

HRESULT D3DXCreateSprite(IDirect3DDevice9 *device, LPD3DXSPRITE *pp) {
    if (!device || !pp)
        return D3DERR_INVALIDCALL;
    *pp = new Sprite(device);
    return D3D_OK;
}
