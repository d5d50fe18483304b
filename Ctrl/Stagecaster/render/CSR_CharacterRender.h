// The scene renderer of one space: device and shader objects, the scene camera and light, the
// render settings of the space script, the render targets and ramp textures, the play clock and
// the render items.
#pragma once

#include "CSR_Camera.h"
#include "CSR_ItemBoxGrid.h"
#include "CSR_RenderItem.h"
#include "CSR_RenderOwner.h"
#include "base/collections.h"
#include "base/positions_by_key.h"
#include "d3dx/d3dx9math.h"
#include "map/MapFrame.h"
#include "map/WorldDrawing.h"
#include "win/window.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class CParticleEmitter;
class CSR_MeshData;
class CSR_MeshObject;
struct IDirect3DDevice9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DTexture9;
struct IDirect3DSurface9;
struct ID3DXConstantTable;

class CSR_CharacterRender {
public:
    CSR_CharacterRender(HINSTANCE instance, CSR_RenderOwner *owner);
    virtual ~CSR_CharacterRender();
    CSR_CharacterRender(const CSR_CharacterRender &) = delete;
    CSR_CharacterRender &operator=(const CSR_CharacterRender &) = delete;

    // Stores the render window and seeds the random generator.
    virtual void Init(HWND renderWindow);
    // Keeps the display's current mode as the one the return from full screen restores.
    void SaveDisplayMode();
    const DEVMODEW &SavedMode() const { return SavedDisplayMode; }

    // Render items.
    CSR_RenderItem *SetItem(CSR_MeshData *mesh, int tag, int id, const sc::vocab::ItemKindText &kind,
                            const std::wstring &name);
    CSR_RenderItem *FindItem(int id, const sc::vocab::ItemKindText &kind) const;
    // The positions in Items, ascending, of the records with that Id (of any kind). Kept over
    // the changes of Items (a record keeps its Id while it is there); valid until Items changes.
    PositionList RecordsWithId(int id) const;
    CSR_RenderItem *FindFirstOfKind(const sc::vocab::ItemKindText &kind) const;
    CSR_RenderItem *FindFirstOfKind(const wchar_t *kind) const; // a literal kind, not copied
    void LoadBspMap(const std::wstring &path, bool useShaderScripts);
    void FreeBspMap();

    // The scene camera: projection, aspect and view from the camera record.
    void SetupCamera();
    // The light camera of the shadow pass: the scene projection, the view from the light.
    void SetupLightCamera();

    // One frame: in play mode the volume and shadow passes into their targets, then the main pass.
    // Returns the parameter word of the message at the head of the thread's queue (not removed).
    WPARAM RenderFrame(bool playMode, int currentCharacterId, int drawScene);
    // One pass into the current target: clear, pixel shader, the Back item and the other items.
    void RenderPass(bool playMode, int currentCharacterId, int drawScene, bool offscreen);
    void DrawBack(bool playMode);
    int DrawItems(int currentCharacterId);

    // Device objects. CreateShaders: the shader pair, declaration and constant handles; 0 or
    // E_FAIL (the compiler's text in ShaderErrorText). CreateShadowTargets: the shadow and volume
    // targets at the powers of two of the design size. SizeShadowTargets: the same size taken
    // for them, targets of another size released, and the making left to the first frame that
    // draws the extra passes (a space shown only outside play mode never makes them). RestoreTextures: item buffers and textures
    // again, and the ramps. ClearScene: what a lost device drops (ramps, targets, render items).
    HRESULT CreateShaders();
    void ReleaseShaders();
    void CreateShadowTargets();
    void SizeShadowTargets();
    HRESULT RestoreTextures();
    void ClearScene();
    void ReleaseRamps();
    void ReleaseTargets();
    // The texture folder of an item kind in the owner's style.
    std::wstring ItemTextureFolder(const sc::vocab::ItemKindText &kind) const;
    // The renderer as the map drawing sees it.
    MapRenderer MapRendererState();
    // Ticks of TickLength milliseconds in PlayClock seconds (the frame's shadow clock).
    uint32_t PlayTickCount() const;

    // Gives one item's mesh its vertex buffers, index buffers and textures. Returns 0.
    HRESULT CreateItemBuffers(CSR_RenderItem *item);

    // Asset loading: the key's position replaced by itself through the device's view.
    void TransformByView(TransformKey *key) const;
    // Reads and compiles a particle script into the emitter and makes its device objects; false
    // when the script cannot be read or does not compile.
    bool LoadParticleFile(const std::wstring &path, CParticleEmitter *emitter);

    // Item animation advance, once per rendered frame before the frame is drawn: the play
    // clock and every running object clock move on; an animation past its end repeats or stops
    // and continues the item's pending event.
    void AdvanceItemAnimations(CSR_RenderOwner *owner, float seconds);
    // Ends a generated move: the item stands at its end point and its keys are dropped.
    void FinishMove(CSR_RenderItem *record);
    // Stops the bone and object animation of the record (kind, id), keeping the clocks.
    void StopItemAnimation(int id, const sc::vocab::ItemKindText &kind);

    // How an item whose animation ended continues its pending event: the owner space sets it
    // (the space's RaiseLinkEvent). Without it an ended animation only stops.
    using LinkEventFunction = bool (*)(CSR_RenderOwner *owner, const std::wstring &kind,
                                       CSR_RenderItem *record, int eventId, int subId, int animationId,
                                       bool alone);
    LinkEventFunction RaiseLinkEvent = nullptr;
    // Draws the owner space's item particle emitters; a pass calls it after drawing the items
    // (the owner space sets it). Without it no particles are drawn.
    using RenderEmittersFunction = void (*)(CSR_RenderOwner *owner);
    RenderEmittersFunction RenderItemEmitters = nullptr;

    // Item transforms.
    TransformKey *SetItemTransform(int id, const sc::vocab::ItemKindText &kind, float x, float y, float z,
                                   float sx, float sy, float sz, float rx, float ry, float rz);
    void RestoreItemTransform(int id, const sc::vocab::ItemKindText &kind);
    void SetItemRotation(int id, const sc::vocab::ItemKindText &kind, float rx, float ry, float rz);
    void RotateItem(int id, const sc::vocab::ItemKindText &kind, float dx, float dy, float dz, bool locked);
    void SetItemScale(int id, const sc::vocab::ItemKindText &kind, float sx, float sy, float sz);

    // Position queries.
    bool GetItemPosition(int id, const sc::vocab::ItemKindText &kind, D3DXVECTOR3 *out) const;
    void GetItemViewPosition(int id, const sc::vocab::ItemKindText &kind, D3DXVECTOR3 *out) const;
    bool GetItemSize(int id, const sc::vocab::ItemKindText &kind, D3DXVECTOR3 *out) const;
    void GetItemScreenPos(int id, const sc::vocab::ItemKindText &kind, int *x, int *y) const;
    bool GetItemScreenExtent(int id, const sc::vocab::ItemKindText &kind, int *width, int *height) const;
    // Whether GetItemScreenExtent finds what it measures (a record with a mesh that has an
    // object), without measuring it.
    bool HasItemObjects(int id, const sc::vocab::ItemKindText &kind) const;
    void GetItemScreenTop(int id, const sc::vocab::ItemKindText &kind, float *top) const;
    void GetObjectWorldPosition(const CSR_MeshObject *object, D3DXVECTOR3 *out) const;
    void UpdateItemAnchor(int id, const sc::vocab::ItemKindText &kind);
    void UpdateItemCenter(int id);
    bool PickItem(const CSR_MeshData *mesh, POINT point) const;
    static bool ItemsOverlap(const CSR_MeshData *a, const CSR_MeshData *b);
    // The box of one object as ItemsOverlap tests it: its drawn position plus its bounds scaled.
    static void ObjectBox(const CSR_MeshObject &object, D3DXVECTOR3 &lo, D3DXVECTOR3 &hi);
    // Appends the Ids of the records of `kind` whose item boxes come near the mover's: any
    // record that ItemsOverlap finds touching the mover is among them.
    void NearItemIds(const CSR_RenderItem *mover, const sc::vocab::ItemKindText &kind, std::vector<int> &ids);
    void ProjectToScreen(const D3DXVECTOR3 &point, const D3DXMATRIX &view, int *x, int *y) const;

    // Map placements and matrices of the first Back record that has a world, or null.
    TransformKey *GetMapPlacement0() const;
    TransformKey *GetMapPlacement1() const;
    TransformKey *GetMapPlacement2() const;
    TransformKey *GetMapPlacement3() const;
    D3DXMATRIX *GetMapMatrix0() const;
    D3DXMATRIX *GetMapMatrix1() const;
    D3DXMATRIX *GetMapMatrix2() const;
    void UpdateMapCamera();
    // Recomputes the matrices of every BSP map among the Back records from their placements.
    void ApplyMapTransform();
    // Map-following moves and camera collision. Each does nothing (or gives its neutral result)
    // unless the first Back record is a loaded BSP map.
    bool OnBspMap() const;
    bool OffsetItemHeight(int id, const sc::vocab::ItemKindText &kind, float delta);
    // In map mode slides the step along the facing direction from MapEye through the map and only
    // computes: displacement is the new position of placement 1. Otherwise moves the item's
    // objects by the step unless hold is set. True when the map stopped the slide.
    bool MoveItemOnMap(int id, const sc::vocab::ItemKindText &kind, float step, D3DXVECTOR3 *start,
                       D3DXVECTOR3 *displacement, bool mapMode, bool hold, D3DXVECTOR3 *slid);
    void UpdateItemMapPosition(int id, const sc::vocab::ItemKindText &kind, D3DXVECTOR3 *out);
    // Replaces the object keys of the item by keyCount keys of a move by the offset and turn by
    // the angles (degrees) over duration milliseconds, following the ground below each key.
    void BuildMoveAnimation(const sc::vocab::ItemKindText &kind, int id, int keyCount, int duration,
                            const D3DXVECTOR3 &offset, const D3DXVECTOR3 &angles);
    bool IsItemMoving(const sc::vocab::ItemKindText &kind, int id) const;
    // The height (in M's frame) of the first surface found from 30 below p up to 470 above it;
    // false with out unchanged when there is none.
    bool FindMapGround(const D3DXMATRIX &m, const D3DXVECTOR3 &p, float *out) const;
    // Probes the ground below the camera target and pushes it out of nearby walls. chase (the
    // space's SyncPending) asks for the longer drop of a freshly placed character; it is cleared.
    bool CollideCameraWithMap(const D3DXVECTOR3 &target, D3DXVECTOR3 *offset, D3DXVECTOR3 *ground,
                              bool *chase);
    // The item's Visible after the view test; true without a record.
    bool UpdateItemVisibility(bool check, const sc::vocab::ItemKindText &kind, int id, int currentId);
    CSR_RenderItem *GetItemMapPlacement(int id, const sc::vocab::ItemKindText &kind, D3DXVECTOR3 *position,
                                        D3DXVECTOR3 *rotation) const;
    // Rotation of a map placement, X then Y then Z, and its inverse.
    static D3DXMATRIX PlacementRotation(const TransformKey &placement);
    // The number of map traces the camera probe made in its last call.
    int CameraTraceCount = 0;

    // Saves back buffer 0 as a BMP file whatever the extension; 1 saved, 0 not, or the error
    // code of the display-mode query or the back-buffer fetch.
    HRESULT SaveBackBuffer(const std::wstring &file);
    void ToggleFullScreen();

    // Skins every Character and NPC mesh once while the owner space shows its mini view.
    void UpdateSkinnedItems();
    // Mesh drawing of the three item kinds (the mesh-drawing code of the renderer).
    void DrawCharacter(CSR_RenderItem *item, int miniViewPass, int drawFlag, const D3DXMATRIX *mapMatrix);
    void DrawObject(CSR_RenderItem *item, const D3DXMATRIX *mapMatrix);
    void DrawBackMesh(CSR_RenderItem *item);

    // Members, in the order of the renderer record.
    D3DXMATRIX ViewMatrix;
    HWND RenderWindow = nullptr;
    HWND ControlWindow = nullptr;
    IDirect3DDevice9 *Device = nullptr;
    IDirect3DVertexShader9 *VertexShader = nullptr;
    IDirect3DPixelShader9 *PixelShader = nullptr;
    IDirect3DVertexDeclaration9 *VertexDeclaration = nullptr;
    CSR_RenderOwner *Owner = nullptr;
    HINSTANCE Instance = nullptr;
    CSR_Camera Camera;
    D3DXMATRIX ProjectionMatrix;
    D3DXMATRIX LightRotation;
    uint16_t WindowWidth = 300;
    uint16_t WindowHeight = 200;
    int32_t SpaceScrollX = 0, SpaceScrollY = 0, SpaceScrollZ = 0;
    int32_t SpaceWidth = 0, SpaceHeight = 0;
    float XScale = 1.0f, YScale = 1.0f;
    D3DXVECTOR3 MapOffset{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 MapEye{0, 0, 0}, MapTarget{0, 0, 0}, ScreenLightPos{0, 0, 0}, MapViewOrigin{0, 0, 0};
    D3DXVECTOR3 ProbeStart{0, 0, 0}, ProbeEnd{0, 0, 0}, MapLightPosition{0, 0, 0};
    int16_t RenderMethod = -1;
    int16_t ShadowMethod = -1;
    uint16_t TickLength = 0;
    float PlayClock = -1.0f;
    int32_t TickCount = 0;
    bool LightMap = true;
    bool VolumeLight = false;
    bool InVolumePass = false;
    float CameraLift = 0.0f, CameraHeight = 0.0f;
    float CameraEyeHeight = 40.0f;
    std::wstring SelectedKind;
    int32_t SelectedDialogId = -1;
    int32_t SelectedId = -1;
    bool SuppressSelection = false;
    std::wstring BackFormat;
    int32_t CameraBlocked = 0, CameraMoved = 0;
    float TraceRadius = 0.5f;
    float FullScreenScaleX = 0.0f, FullScreenScaleY = 0.0f;
    int32_t Embedded = 1;
    int32_t ShadowWidth = 0, ShadowHeight = 0;
    bool ShadowTargetsDue = false; // sized, to be made by the next play-mode frame with items
    int32_t ShadowStage = 3, VolumeStage = 4;
    IDirect3DTexture9 *ShadowTexture = nullptr;
    IDirect3DSurface9 *ShadowSurface = nullptr;
    IDirect3DTexture9 *VolumeTexture = nullptr;
    IDirect3DSurface9 *VolumeSurface = nullptr;
    int32_t InShadowPass = 0;
    ID3DXConstantTable *VertexConstants = nullptr;
    ID3DXConstantTable *PixelConstants = nullptr;
    const char *hWorldViewMatrix = nullptr, *hWorldViewProjMatrix = nullptr, *hLightDirection = nullptr,
               *hFarClip = nullptr, *hModulateRatio0 = nullptr, *hModulateRatio1 = nullptr,
               *hDrawShadow = nullptr, *hGenerateShadow = nullptr, *hGenerateVolume = nullptr,
               *hbVolumeLight = nullptr, *hScreenLightPos = nullptr, *hAlphaBlend = nullptr;
    D3DXVECTOR3 LightPosition{0, 0, 0};
    D3DXVECTOR3 LightTarget{0, 0, 0};
    D3DXVECTOR3 LightDirection{0.0f, 0.0f, 1.0f};
    int32_t Myself = 0;
    int32_t AspectPercent = 0;
    DEVMODEW DisplayMode{};
    uint32_t ClearColour = 0;
    std::wstring TextureFolder;
    CPtrArray Items; // owned CSR_RenderItem
    IDirect3DTexture9 *FlatRamp = nullptr, *SoftRamp = nullptr, *BandRamp = nullptr;
    // The depth buffers of the shadow and volume targets, at their size.
    IDirect3DSurface9 *ShadowDepth = nullptr, *VolumeDepth = nullptr;
    // The compiler's text of the last failed shader creation.
    std::wstring ShaderErrorText;
    // What the last map draw did.
    MapDrawStats MapStats;
    MapFrame MapDrawFrame; // what the map drawing keeps of its frames
    // The broad phase of the item collision test. Every change of a record's objects, drawn
    // positions or scales touches it; a change of the records resets it.
    CSR_ItemBoxGrid ItemBoxes;

private:
    // The display mode that the return from full screen restores (SaveDisplayMode).
    DEVMODEW SavedDisplayMode{};
    void SetPixelBool(const char *handle, bool value);
    void BeginTargetPass(IDirect3DSurface9 *target, IDirect3DSurface9 *depth, IDirect3DSurface9 *&keptTarget,
                         IDirect3DSurface9 *&keptDepth);
    void EndTargetPass(IDirect3DSurface9 *keptTarget, IDirect3DSurface9 *keptDepth);
    CSR_RenderItem *FindWithMesh(int id, const sc::vocab::ItemKindText &kind) const;
    // GetObjectWorldPosition with the device's view and its inverse given.
    static D3DXVECTOR3 WorldPosition(const CSR_MeshObject &object, const D3DXMATRIX &view,
                                     const D3DXMATRIX &viewInverse);
    // GetItemScreenExtent of the item whose first object is `first`, given the device's view
    // and its inverse.
    void ScreenExtent(const CSR_MeshObject &first, const D3DXMATRIX &view, const D3DXMATRIX &viewInverse,
                      int *width, int *height) const;
    // Matrices made from the device's, each kept with the matrices it was made from and made
    // again only when one of them differs (bit for bit): the items of one load project with the
    // same view, projection and world, which are inverted and multiplied once.
    struct DerivedMatrices {
        const D3DXMATRIX &InverseOf(const D3DXMATRIX &view);
        // world x view x projection, as D3DXVec3Project combines them.
        const D3DXMATRIX &CombinedOf(const D3DXMATRIX &projection, const D3DXMATRIX &view, const D3DXMATRIX &world);
        // The screen points (x, y each) of `c` and `d` projected with the last combined matrix and
        // `viewport` as the last pair kept was: the items of one model, placed alike, ask for the
        // same pair one after the other. False when not the same.
        bool ProjectedBefore(const D3DVIEWPORT9 &viewport, const D3DXVECTOR3 &c, const D3DXVECTOR3 &d,
                             int points[4]) const;
        void KeepProjected(const D3DVIEWPORT9 &viewport, const D3DXVECTOR3 &c, const D3DXVECTOR3 &d,
                           const int points[4]);

    private:
        bool haveInverse_ = false, haveCombined_ = false;
        D3DXMATRIX inverted_, inverse_;
        D3DXMATRIX projection_, view_, world_, combined_;
        uint64_t combinedMade_ = 0; // counts the combined matrices made
        struct Projected {
            uint64_t combinedMade = 0; // none kept while 0
            D3DVIEWPORT9 viewport;
            D3DXVECTOR3 c, d;
            int points[4];
        } projected_{};
    };
    mutable DerivedMatrices derived_;
    // Where the last look-up of (id, kind) found its record: a hint checked before use, so a
    // stale one only costs the plain search.
    mutable std::unordered_map<uint64_t, INT_PTR> recordAt_;
    mutable uint64_t lastKey_ = ~uint64_t{0}; // no key has all bits set
    mutable INT_PTR lastAt_ = -1;
    mutable PositionsByKey recordsById_;
    CSR_RenderItem *FirstBackWorld() const;
    D3DXMATRIX CurrentView() const;
};

// The point projected with the device's viewport, projection, view and world; each coordinate
// truncated and then cut to its low 16 bits; both negated when the point lies behind the camera.
void ProjectPointToScreen(IDirect3DDevice9 *device, const D3DXVECTOR3 &point, int *x, int *y);
