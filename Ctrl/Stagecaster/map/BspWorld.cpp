#include "BspWorld.h"

#include "BezierPatch.h"
#include "MapDevice.h"
#include "MapEntity.h"
#include "MapMemory.h"
#include "ShaderScriptCache.h"
#include "WorldDrawing.h"

#include <base/filefind.h>
#include <base/files.h>
#include <base/path.h>
#include <base/strings.h>
#include <d3d9/d3d9.h>
#include <d3dx/prepared_images.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// The eight triangles of the sky mesh.
constexpr int32_t kSkyIndexes[24] = {0, 2, 1, 2, 0, 3, 4, 0, 1, 4, 3, 0, 5, 2, 1, 2, 5, 3, 4, 5, 1, 4, 3, 5};
constexpr float kSkyPositions[6][3] = {{1, 0, 1}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, 0, -1}};

bool LumpInFile(const BspLump &lump, size_t fileSize) {
    if (lump.Offset < 0 || lump.Length < 0)
        return false;
    return static_cast<uint64_t>(lump.Offset) + static_cast<uint64_t>(lump.Length) <= fileSize;
}

// Copies the whole records of a lump; the remainder of a length that is not a multiple is ignored.
template <typename T> void ReadRecords(const MapFileView &view, const BspLump &lump, std::vector<T> &out) {
    size_t count = static_cast<size_t>(lump.Length) / sizeof(T);
    out.resize(count);
    if (count)
        std::memcpy(out.data(), view.View + lump.Offset, count * sizeof(T));
}

bool InRange(int64_t first, int64_t count, size_t size) {
    return first >= 0 && count >= 0 && first + count <= static_cast<int64_t>(size);
}

bool IndexIn(int64_t index, size_t size) {
    return index >= 0 && index < static_cast<int64_t>(size);
}

void ReadShadersRecords(BspWorld &world, const MapFileView &view, const BspLump &lump) {
    ReadRecords(view, lump, world.Shaders);
}

void ReadBrushSides(BspWorld &world, const MapFileView &view, const BspLump &lump) {
    std::vector<BspFileBrushSide> sides;
    ReadRecords(view, lump, sides);
    world.BrushSides.resize(sides.size());
    for (size_t i = 0; i < sides.size(); ++i) {
        BspBrushSide &side = world.BrushSides[i];
        side.PlaneNum = sides[i].PlaneNum;
        side.ShaderNum = sides[i].ShaderNum;
        side.SurfaceFlags =
            IndexIn(side.ShaderNum, world.Shaders.size()) ? world.Shaders[side.ShaderNum].SurfaceFlags : -1;
    }
}

void ReadBrushes(BspWorld &world, const MapFileView &view, const BspLump &lump) {
    std::vector<BspFileBrush> brushes;
    ReadRecords(view, lump, brushes);
    world.Brushes.resize(brushes.size());
    for (size_t i = 0; i < brushes.size(); ++i) {
        BspBrush &brush = world.Brushes[i];
        std::memset(&brush, 0, sizeof(brush));
        brush.FirstSide = brushes[i].FirstSide;
        brush.NumSides = brushes[i].NumSides;
        brush.ShaderNum = brushes[i].ShaderNum;
        brush.Contents =
            IndexIn(brush.ShaderNum, world.Shaders.size()) ? world.Shaders[brush.ShaderNum].ContentFlags : -1;
        brush.SideCount = brush.NumSides;
        brush.Sides = InRange(brush.FirstSide, brush.NumSides, world.BrushSides.size()) && brush.NumSides > 0
                          ? &world.BrushSides[brush.FirstSide]
                          : nullptr;
    }
}

void ReadPlanes(BspWorld &world, const MapFileView &view, const BspLump &lump) {
    std::vector<BspFilePlane> planes;
    ReadRecords(view, lump, planes);
    world.Planes.resize(planes.size());
    for (size_t i = 0; i < planes.size(); ++i) {
        BspPlane &plane = world.Planes[i];
        std::memcpy(plane.Normal, planes[i].Normal, sizeof(plane.Normal));
        plane.Dist = planes[i].Dist;
        if (plane.Normal[0] == 1.0f)
            plane.Type = 0;
        else if (plane.Normal[1] == 1.0f)
            plane.Type = 1;
        else if (plane.Normal[2] == 1.0f)
            plane.Type = 2;
        else
            plane.Type = 3;
        plane.SignBits = 0;
        for (int k = 0; k < 3; ++k)
            if (plane.Normal[k] < 0)
                plane.SignBits |= static_cast<uint8_t>(1 << k);
    }
}

bool ReadVisibility(BspWorld &world, const MapFileView &view, const BspLump &lump) {
    world.NumClusters = 0;
    world.ClusterBytes = 0;
    world.Visibility.clear();
    if (lump.Length == 0)
        return true;
    if (lump.Length < 8)
        return false;
    int32_t header[2];
    std::memcpy(header, view.View + lump.Offset, sizeof(header));
    if (header[0] < 0 || header[1] < 0)
        return false;
    int64_t bytes = static_cast<int64_t>(header[0]) * header[1];
    if (bytes > lump.Length - 8)
        return false;
    world.NumClusters = header[0];
    world.ClusterBytes = header[1];
    world.Visibility.assign(view.View + lump.Offset + 8, view.View + lump.Offset + 8 + bytes);
    return true;
}

bool ReadModels(BspWorld &world, const MapFileView &view, const BspLump &lump) {
    std::vector<BspFileModel> models;
    ReadRecords(view, lump, models);
    // Sub-models own disjoint parts of the surfaces and brushes: their lists together never hold
    // more entries than the arrays, which bounds what a file can make us append.
    int64_t totalSurfaces = 0, totalBrushes = 0;
    for (size_t i = 1; i < models.size(); ++i) {
        const BspFileModel &m = models[i];
        if (!InRange(m.FirstSurface, m.NumSurfaces, world.Surfaces.size()) ||
            !InRange(m.FirstBrush, m.NumBrushes, world.Brushes.size()))
            return false;
        totalSurfaces += m.NumSurfaces;
        totalBrushes += m.NumBrushes;
    }
    if (totalSurfaces > static_cast<int64_t>(world.Surfaces.size()) ||
        totalBrushes > static_cast<int64_t>(world.Brushes.size()))
        return false;
    world.Models.resize(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        const BspFileModel &m = models[i];
        BspModel &out = world.Models[i];
        std::memset(&out, 0, sizeof(out));
        for (int k = 0; k < 3; ++k) {
            out.Mins[k] = m.Mins[k] - 1.0f;
            out.Maxs[k] = m.Maxs[k] + 1.0f;
        }
        if (i == 0)
            continue;
        out.Leaf.FirstLeafBrush = static_cast<int32_t>(world.LeafBrushes.size());
        out.Leaf.NumLeafBrushes = m.NumBrushes;
        for (int32_t b = 0; b < m.NumBrushes; ++b)
            world.LeafBrushes.push_back(m.FirstBrush + b);
        out.Leaf.FirstLeafSurface = static_cast<int32_t>(world.LeafSurfaces.size());
        out.Leaf.NumLeafSurfaces = m.NumSurfaces;
        for (int32_t s = 0; s < m.NumSurfaces; ++s)
            world.LeafSurfaces.push_back(m.FirstSurface + s);
    }
    return true;
}

// Every number inside the lumps must name an entry of the array it indexes.
bool CheckWorldNumbers(const BspWorld &world) {
    const size_t numVerts = world.VertexCopy.size(), numIndexes = world.IndexCopy.size();
    for (const BspSurface &s : world.Surfaces) {
        if (!IndexIn(s.ShaderNum, world.Shaders.size()))
            return false;
        if (s.LightmapNum >= world.NumLightmaps)
            return false;
        if (!InRange(s.FirstVert, s.NumVerts, numVerts) || !InRange(s.FirstIndex, s.NumIndexes, numIndexes))
            return false;
        for (int32_t i = 0; i < s.NumIndexes; ++i)
            if (!IndexIn(world.IndexCopy[s.FirstIndex + i], static_cast<size_t>(s.NumVerts)))
                return false;
        if (s.SurfaceType == MST_PATCH && (s.PatchWidth < 0 || s.PatchHeight < 0 ||
                                           static_cast<int64_t>(s.PatchWidth) * s.PatchHeight > s.NumVerts))
            return false;
    }
    for (size_t i = 0; i < world.Nodes.size(); ++i) {
        const BspNode &node = world.Nodes[i];
        if (!IndexIn(node.PlaneNum, world.Planes.size()))
            return false;
        for (int32_t child : node.Children) {
            // Children come after their parent, so every walk down the tree ends.
            if (child >= 0 ? (child <= static_cast<int64_t>(i) || !IndexIn(child, world.Nodes.size()))
                           : !IndexIn(-static_cast<int64_t>(child) - 1, world.Leafs.size()))
                return false;
        }
    }
    for (const BspLeaf &leaf : world.Leafs) {
        if (!InRange(leaf.FirstLeafSurface, leaf.NumLeafSurfaces, world.LeafSurfaces.size()) ||
            !InRange(leaf.FirstLeafBrush, leaf.NumLeafBrushes, world.LeafBrushes.size()))
            return false;
        if (!world.Visibility.empty() && leaf.Cluster >= 0 &&
            (leaf.Cluster >= world.NumClusters ||
             leaf.Cluster >= static_cast<int64_t>(world.ClusterBytes) * 8))
            return false;
    }
    for (int32_t s : world.LeafSurfaces)
        if (!IndexIn(s, world.Surfaces.size()))
            return false;
    for (int32_t b : world.LeafBrushes)
        if (!IndexIn(b, world.Brushes.size()))
            return false;
    for (const BspBrush &brush : world.Brushes)
        if (!InRange(brush.FirstSide, brush.NumSides, world.BrushSides.size()))
            return false;
    for (const BspBrushSide &side : world.BrushSides)
        if (!IndexIn(side.PlaneNum, world.Planes.size()))
            return false;
    return true;
}

} // namespace

std::string RecordName(const char (&name)[64]) {
    size_t len = 0;
    while (len < 64 && name[len])
        ++len;
    return std::string(name, len);
}

void ConstructBspWorld(BspWorld &world, IDirect3DDevice9 *device, bool useShaderScripts) {
    world.StyleFolder.Empty();
    world.VertexBuffer = nullptr;
    world.IndexBuffer = nullptr;
    world.GroupIndexBuffer = nullptr;
    world.GroupIndexes.clear();
    world.StageVertexBuffer = nullptr;
    world.StageIndexBuffer = nullptr;
    world.ScriptedVertexBuffer = nullptr;
    world.SteadyVertexBuffer = nullptr;
    world.PatchVertexBuffer = nullptr;
    for (TransformKey &key : world.Placements)
        key = TransformKey{};
    world.DrawFlag = true;
    world.Sky = SkyMesh{};
    std::memcpy(world.Sky.Indexes, kSkyIndexes, sizeof(kSkyIndexes));
    ConstructShaderManager(world.ShaderScripts);
    ConstructAreaWorld(world.Area);
    world.Area.import.pointContents = PointContents;
    world.Device = device;
    world.TexturesOn = world.LightmapsOn = world.VisibilityOn = true;
    world.CheckCount = 0;
    for (D3DXMATRIX &m : world.Matrices)
        D3DXMatrixIdentity(&m);
    ClearShaderManager(world.ShaderScripts, useShaderScripts);
    if (useShaderScripts)
        InitShaderTables(device);
}

bool OpenMapFileView(MapFileView &view, const std::wstring &path) {
    CloseMapFileView(view);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        CloseHandle(file);
        return false;
    }
    void *data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!data) {
        CloseHandle(mapping);
        CloseHandle(file);
        return false;
    }
    view.File = file;
    view.Mapping = mapping;
    view.View = static_cast<const uint8_t *>(data);
    view.Size = (static_cast<size_t>(high) << 32) | low;
    return true;
}

void CloseMapFileView(MapFileView &view) {
    if (view.View)
        UnmapViewOfFile(view.View);
    if (view.Mapping)
        CloseHandle(view.Mapping);
    if (view.File)
        CloseHandle(view.File);
    view = MapFileView{};
}

CString GetPathFolder(const CString &path) {
    std::wstring p = path.str();
    if (p.size() >= 2 && p[1] == L':')
        p.erase(0, 2);
    size_t slash = p.find_last_of(L"/\\");
    size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    size_t dot = p.find_last_of(L'.');
    if (dot != std::wstring::npos && dot >= nameStart)
        p.erase(dot);
    return CString(p);
}

namespace {

// A name from a file or script that becomes part of a path under the style's bsp folder: it
// must not climb out of that folder. Leading separators only join it to the folder.
bool IsSafeResourceName(const std::wstring &name) {
    size_t start = name.find_first_not_of(L"/\\");
    if (start == std::wstring::npos)
        return false;
    return sc::IsContainedRelativePath(std::wstring_view(name).substr(start));
}

// An image found under the style's folder that lies inside it, symbolic links followed.
bool IsStyleImage(const BspWorld &world, const CString &candidate) {
    // A map's load asks about each image file several times, and about the style's folder for
    // every one: within one call the answers are asked for once.
    return sc::KeptPathExists(candidate.str()) &&
           sc::KeptIsPathInside(candidate.str(), L"Resource\\" + world.StyleFolder.str());
}

} // namespace

CString FindMapImage(const BspWorld &world, const CString &name) {
    if (!IsSafeResourceName(name.str()))
        return CString();
    for (const wchar_t *ext : {L"jpg", L"tga"}) {
        CString candidate;
        candidate.Format(L"Resource\\%s\\Map\\bsp\\%s.%s", world.StyleFolder.GetString(), name.GetString(),
                         ext);
        if (IsStyleImage(world, candidate))
            return candidate;
    }
    return CString();
}

bool IsSkyShader(BspWorld &world, const BspShaderRecord &shader) {
    std::string name = RecordName(shader.Shader);
    bool result = false;
    for (auto &file : world.ShaderScripts.Files) {
        for (auto &script : file->Shaders) {
            if (script->Name && *script->Name == name) {
                result = script->Def.IsSky;
                if (result)
                    world.ShaderScripts.SkyShader = script.get();
                break;
            }
        }
    }
    return result;
}

void ScanShaderScripts(BspWorld &world) {
    ShaderManager &scripts = world.ShaderScripts;
    // A world loaded again starts from the tables and registry of a new one.
    if (scripts.Sources) {
        ClearShaderManager(scripts, true);
        InitShaderTables(world.Device);
    }
    CString folder;
    folder.Format(L"Resource\\%s\\Map\\bsp\\scripts", world.StyleFolder.GetString());
    auto sources = std::make_unique<StyleScriptSources>();
    std::error_code error;
    sources->Folder =
        std::filesystem::absolute(sc::ResolvePath(folder.str()), error).lexically_normal().string();
    CFileFind finder;
    BOOL more = finder.FindFile(folder + L"\\*.shader");
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        ScriptSource &source = sources->Files.emplace_back();
        source.Path = finder.GetFilePath().str();
        source.Readable = ReadShaderFileBytes(source.Path, source.Bytes);
    }
    // The same files with the same bytes as a load before: their parsed scripts serve again.
    if (TakeKeptShaderScripts(scripts, *sources, world.Device))
        return;
    for (const ScriptSource &source : sources->Files) {
        auto file = std::make_unique<ShaderScriptFile>();
        if (source.Readable)
            ParseShaderBytes(*file, source.Path, source.Bytes, world.Device);
        scripts.Files.push_back(std::move(file));
    }
    NoteParsedShaderScripts(scripts, std::move(sources));
}

void FindSkyShader(BspWorld &world) {
    for (size_t i = 0; i < world.Shaders.size(); ++i) {
        if (IsSkyShader(world, world.Shaders[i]) && world.Sky.SkyShaderIndex == -1)
            world.Sky.SkyShaderIndex = static_cast<int32_t>(i);
    }
    for (int v = 0; v < 6; ++v)
        std::memcpy(world.Sky.Vertices[v].Position, kSkyPositions[v], sizeof(kSkyPositions[v]));
}

void ComputeBrushBounds(BspWorld &world) {
    for (BspBrush &brush : world.Brushes) {
        if (brush.NumSides < 6 || !brush.Sides)
            continue;
        for (int k = 0; k < 3; ++k) {
            brush.Mins[k] = -world.Planes[brush.Sides[k * 2].PlaneNum].Dist;
            brush.Maxs[k] = world.Planes[brush.Sides[k * 2 + 1].PlaneNum].Dist;
        }
    }
}

CString FindShaderImageFile(const BspWorld &world, const char *name) {
    std::wstring wide = sc::LowBytesToWide(name);
    if (!IsSafeResourceName(wide))
        return CString();
    CString full;
    full.Format(L"Resource/%s/Map/bsp/%s", world.StyleFolder.GetString(), wide.c_str());
    CString stem = GetPathFolder(full);
    for (const wchar_t *ext : {L"jpg", L"tga"}) {
        CString candidate;
        candidate.Format(L"%s.%s", stem.GetString(), ext);
        if (IsStyleImage(world, candidate))
            return candidate;
    }
    return CString();
}

namespace {

// The built-in images ("*white", "*default", ...) own textures of their own, made with the shader
// tables; the script images never replace or release them.
bool IsScriptImage(const ImageRecord *image) {
    return image && image->Name[0] != '*';
}

// Gives a script image its texture from the style's files. Images are shared by name between
// shaders, so an image that already holds its texture keeps it.
// The textures of the map's shader records by the file they were made from ('/' separators).
using MadeTextures = std::unordered_map<std::wstring, IDirect3DTexture9 *>;

// The same file however its path was spelled: '/' separators, and no empty parts (a script name
// such as "/env/sky" joins the folder with two).
std::wstring TextureKey(const CString &file) {
    std::wstring key;
    key.reserve(static_cast<size_t>(file.GetLength()));
    for (wchar_t c : file.str()) {
        if (c == L'\\')
            c = L'/';
        if (c == L'/' && !key.empty() && key.back() == L'/')
            continue;
        key.push_back(c);
    }
    return key;
}

// The files of the map's shader records' textures, by TextureKey.
using RecordFileKeys = std::unordered_set<std::wstring>;

// Where an image's load looks first: the textures the shader records made (loading), or the
// files they make them from (listing the files the loads would decode).
struct ImageSource {
    const MadeTextures *made = nullptr;
    const RecordFileKeys *recordFiles = nullptr;
    std::vector<std::wstring> *files = nullptr; // when listing
};

// Gives the image its texture; when listing, only adds the file it would decode for that.
void LoadImageTexture(BspWorld &world, ImageRecord *image, const ImageSource &source = {}) {
    if (!IsScriptImage(image) || image->Texture || image->TextureSought)
        return;
    if (!source.files)
        image->TextureSought = true;
    CString file = FindShaderImageFile(world, image->Name);
    if (file.IsEmpty())
        return;
    // A file a shader record's texture was made from is not decoded again: the texture is shared.
    if (source.files) {
        if (!source.recordFiles || !source.recordFiles->count(TextureKey(file)))
            source.files->push_back(file.str());
        return;
    }
    if (source.made) {
        auto it = source.made->find(TextureKey(file));
        if (it != source.made->end() && it->second) {
            it->second->AddRef();
            image->Texture = it->second;
            return;
        }
    }
    image->Texture = CreateMapImageTexture(world.Device, file);
}

void ReleaseImageTexture(ImageRecord *image) {
    if (!IsScriptImage(image))
        return;
    image->TextureSought = false;
    if (!image->Texture)
        return;
    image->Texture->Release();
    image->Texture = nullptr;
}

// The images of a stage's first bundle: every animation image, or the single one.
template <typename Visit> void ForEachStageImage(ShaderStage &stage, Visit visit) {
    TextureBundle &bundle = stage.Bundle[0];
    if (bundle.NumImageAnimations > 0) {
        for (int32_t i = 0; i < bundle.NumImageAnimations && i < MAX_IMAGE_ANIMATIONS; ++i)
            visit(bundle.Images[i]);
    } else {
        visit(bundle.Images[0]);
    }
}

template <typename Visit> void ForEachScriptShader(BspWorld &world, Visit visit) {
    for (auto &file : world.ShaderScripts.Files)
        for (auto &shader : file->Shaders)
            visit(*shader);
}

void ReleaseTextures(CPtrArray &textures) {
    for (INT_PTR i = 0; i < textures.GetSize(); ++i)
        if (auto *texture = static_cast<IUnknown *>(textures.GetAt(i)))
            texture->Release();
    textures.RemoveAll();
}

} // namespace

void ReadMapShaderTextures(BspWorld &world) {
    ReleaseTextures(world.ShaderTextures);
    // Records often repeat a name (one per set of surface flags): each file is decoded once and
    // its texture shared by every record that finds it.
    std::vector<CString> found(world.Shaders.size());
    if (world.Device)
        for (size_t i = 0; i < world.Shaders.size(); ++i)
            found[i] = FindMapImage(world, CString(sc::LowBytesToWide(RecordName(world.Shaders[i].Shader))));
    MadeTextures made;
    for (size_t i = 0; i < world.Shaders.size(); ++i) {
        IDirect3DTexture9 *texture = nullptr;
        if (world.Device) {
            const CString &file = found[i];
            if (!file.IsEmpty()) {
                auto [it, added] = made.try_emplace(TextureKey(file), nullptr);
                if (added)
                    it->second = CreateMapImageTexture(world.Device, file);
                else if (it->second)
                    it->second->AddRef();
                texture = it->second;
            }
        }
        world.ShaderTextures.Add(texture);
    }
}

namespace {

// When listing, only adds the files the loading would decode.
void LoadShaderImagesOf(BspWorld &world, MapShader &shader, const ImageSource &source) {
    if (!world.Device)
        return;
    for (ShaderStage &stage : shader.Def.Stages)
        if (stage.Active)
            ForEachStageImage(stage, [&](ImageRecord *image) { LoadImageTexture(world, image, source); });
    if (shader.Def.IsSky) {
        for (int face = 0; face < 6; ++face) {
            LoadImageTexture(world, shader.Def.Sky.OuterBox[face], source);
            LoadImageTexture(world, shader.Def.Sky.InnerBox[face], source);
        }
        if (!source.files && shader.Batch && !shader.Batch->VertexBuffer) {
            shader.Batch->Device = world.Device;
            CreateBatchBuffers(*shader.Batch);
        }
    }
}

// The names of the map's shader records.
std::unordered_set<std::string> RecordNames(const BspWorld &world) {
    std::unordered_set<std::string> names;
    for (const BspShaderRecord &record : world.Shaders)
        names.insert(RecordName(record.Shader));
    return names;
}

} // namespace

void LoadScriptShaderImages(BspWorld &world, MapShader &shader) {
    LoadShaderImagesOf(world, shader, ImageSource{});
}

void LoadShaderImages(BspWorld &world) {
    if (!world.Device)
        return;
    // Only the scripts that the map's shader records name are drawn: their images are made now,
    // any other script's when the drawing first looks it up.
    const std::unordered_set<std::string> names = RecordNames(world);
    MadeTextures made;
    for (size_t i = 0; i < world.Shaders.size(); ++i) {
        auto *texture =
            i < static_cast<size_t>(world.ShaderTextures.GetSize())
                ? static_cast<IDirect3DTexture9 *>(world.ShaderTextures.GetAt(static_cast<INT_PTR>(i)))
                : nullptr;
        if (texture)
            made.emplace(TextureKey(FindMapImage(
                             world, CString(sc::LowBytesToWide(RecordName(world.Shaders[i].Shader))))),
                         texture);
    }
    ForEachScriptShader(world, [&](MapShader &shader) {
        if (shader.Name && names.count(*shader.Name))
            LoadShaderImagesOf(world, shader, ImageSource{&made});
    });
}

std::vector<std::wstring> MapImageFiles(BspWorld &world) {
    std::vector<std::wstring> files;
    if (!world.Device)
        return files;
    // The records' files first, each once (the records' textures are shared by file).
    RecordFileKeys recordFiles;
    for (const BspShaderRecord &record : world.Shaders) {
        const CString file = FindMapImage(world, CString(sc::LowBytesToWide(RecordName(record.Shader))));
        if (!file.IsEmpty() && recordFiles.insert(TextureKey(file)).second)
            files.push_back(file.str());
    }
    // Then the images of the scripts the records name, but for those the records' textures give.
    const std::unordered_set<std::string> names = RecordNames(world);
    ForEachScriptShader(world, [&](MapShader &shader) {
        if (shader.Name && names.count(*shader.Name))
            LoadShaderImagesOf(world, shader, ImageSource{nullptr, &recordFiles, &files});
    });
    return files;
}

void ReleaseShaderImages(BspWorld &world) {
    ForEachScriptShader(world, [&](MapShader &shader) {
        for (ShaderStage &stage : shader.Def.Stages)
            ForEachStageImage(stage, ReleaseImageTexture);
        for (int face = 0; face < 6; ++face) {
            ReleaseImageTexture(shader.Def.Sky.OuterBox[face]);
            ReleaseImageTexture(shader.Def.Sky.InnerBox[face]);
        }
        if (shader.Batch)
            FreeShaderBatch(*shader.Batch);
    });
}

void ReadLightmaps(BspWorld &world, const uint8_t *lump, int32_t count) {
    ReleaseTextures(world.LightmapSurfaces);
    ReleaseTextures(world.LightmapTextures);
    for (int32_t i = 0; i < count; ++i) {
        IDirect3DTexture9 *texture = nullptr;
        IDirect3DSurface9 *surface = nullptr;
        CreateLightmapTexture(world.Device, lump + static_cast<size_t>(i) * BSP_LIGHTMAP_BYTES, texture,
                              surface);
        world.LightmapTextures.Add(texture);
        world.LightmapSurfaces.Add(surface);
    }
}

void LoadMapAreaFile(BspWorld &world, const std::wstring &path) {
    CString name = GetPathFolder(CString(path)) + L".aas";
    std::string narrow = sc::WideToLowBytes(name.str());
    world.Area.LoadAreaFile(narrow.c_str());
}

void ClearBspWorld(BspWorld &world) {
    ClearMapEntities();
    for (int i = 0; i < 3; ++i) {
        world.Placements[i].Position = D3DXVECTOR3(0, 0, 0);
        world.Placements[i].Scale = D3DXVECTOR3(100, 100, 100);
        world.Placements[i].Rotation = D3DXVECTOR3(0, 0, 0);
    }
    ReleaseMapBuffer(world.VertexBuffer);
    ReleaseMapBuffer(world.IndexBuffer);
    ReleaseMapBuffer(world.GroupIndexBuffer);
    world.GroupIndexes.clear();
    ReleaseMapBuffer(world.StageVertexBuffer);
    ReleaseMapBuffer(world.StageIndexBuffer);
    ReleaseMapBuffer(world.ScriptedVertexBuffer);
    ReleaseMapBuffer(world.SteadyVertexBuffer);
    ReleaseMapBuffer(world.PatchVertexBuffer);
    ReleaseTextures(world.ShaderTextures);
    ReleaseTextures(world.LightmapSurfaces);
    ReleaseTextures(world.LightmapTextures);
    world.Surfaces.clear();
    world.Planes.clear();
    world.Nodes.clear();
    world.Leafs.clear();
    world.LeafSurfaces.clear();
    world.Brushes.clear();
    world.BrushSides.clear();
    world.LeafBrushes.clear();
    world.Fogs.clear();
    world.Shaders.clear();
    world.Models.clear();
    world.NumClusters = 0;
    world.ClusterBytes = 0;
    world.Visibility.clear();
    std::fill(world.SurfaceDrawnBits.begin(), world.SurfaceDrawnBits.end(), 0u);
    world.MarkedCluster = BspWorld::kNoClusterMarked;
    for (auto &entry : world.Patches)
        FreeBezierPatch(entry.second);
    world.Patches.clear();
    ReleaseShaderImages(world);
    world.VertexCopy.clear();
    world.IndexCopy.clear();
    world.NumLightmaps = 0;
    world.EntityText.clear();
    world.Collision.TouchedEntity = nullptr;
    world.PlainScriptOf.clear();
    world.NamedScriptOf.clear();
    world.SkyScriptsOf.clear();
    world.ScriptLooked.clear();
    world.Steady.clear();
    world.Extents.clear();
    world.SteadyVertices.clear();
    world.SteadyLive = 0;
    world.SteadyWritten = false;
    world.PatchVertices.clear();
    world.PatchesWritten = false;
}

void DestroyBspWorld(BspWorld &world) {
    ClearBspWorld(world);
    world.Area.FreeAreaFile();
    ReleaseSmallZone();
    ReleaseMainZone();
    ReleaseHunk();
    DestroyShaderManager(world.ShaderScripts);
    world.SurfaceDrawnBits.clear();
    world.SurfaceDrawnBits.shrink_to_fit();
    world.MarkedCluster = BspWorld::kNoClusterMarked;
}

namespace {

bool ReadWorldLumps(BspWorld &world, const MapFileView &view, const BspHeader &header) {
    const BspLump *lumps = header.Lumps;
    ReadRecords(view, lumps[LUMP_SURFACES], world.Surfaces);
    ReadRecords(view, lumps[LUMP_DRAWVERTS], world.VertexCopy);
    ReadRecords(view, lumps[LUMP_DRAWINDEXES], world.IndexCopy);
    const BspLump &ents = lumps[LUMP_ENTITIES];
    world.EntityText.assign(reinterpret_cast<const char *>(view.View + ents.Offset), ents.Length);
    ReadShadersRecords(world, view, lumps[LUMP_SHADERS]);
    ReadBrushSides(world, view, lumps[LUMP_BRUSHSIDES]);
    ReadBrushes(world, view, lumps[LUMP_BRUSHES]);
    ReadRecords(view, lumps[LUMP_LEAFBRUSHES], world.LeafBrushes);
    ReadRecords(view, lumps[LUMP_FOGS], world.Fogs);
    world.NumLightmaps = lumps[LUMP_LIGHTMAPS].Length / BSP_LIGHTMAP_BYTES;
    ReadPlanes(world, view, lumps[LUMP_PLANES]);
    ReadRecords(view, lumps[LUMP_NODES], world.Nodes);
    ReadRecords(view, lumps[LUMP_LEAFS], world.Leafs);
    ReadRecords(view, lumps[LUMP_LEAFSURFACES], world.LeafSurfaces);
    if (!ReadVisibility(world, view, lumps[LUMP_VISIBILITY]))
        return false;
    world.SurfaceDrawnBits.assign(world.Surfaces.size() / 32 + 1, 0u);
    world.MarkedCluster = BspWorld::kNoClusterMarked;
    // A surface naming a fog the map does not hold is drawn without one: maps the game ships
    // have such surfaces, and nothing reads the fog through the number.
    for (BspSurface &surface : world.Surfaces)
        if (surface.FogNum != -1 && !IndexIn(surface.FogNum, world.Fogs.size()))
            surface.FogNum = -1;
    // The leaves' own lists are checked before the sub-models append theirs.
    if (!CheckWorldNumbers(world))
        return false;
    return ReadModels(world, view, lumps[LUMP_MODELS]);
}

} // namespace

bool LoadBspWorld(BspWorld &world, const std::wstring &path, const CString &styleFolder,
                  bool useShaderScripts) {
    world.CheckCount = 0;
    world.StyleFolder = styleFolder;
    ClearBspWorld(world);
    CreateSmallZone();
    CreateMainZone();
    CreateHunk();
    world.Collision.World = &world;

    world.LoadError.clear();
    MapFileView view;
    if (!OpenMapFileView(view, path)) {
        world.LoadError = L"the file cannot be read";
        return false;
    }
    BspHeader header;
    bool ok = view.Size >= sizeof(header);
    if (ok) {
        std::memcpy(&header, view.View, sizeof(header));
        ok = std::memcmp(header.Ident, "IBSP", 4) == 0 && (header.Version & 0xFFFF) == 46;
    }
    if (!ok) {
        CloseMapFileView(view);
        world.LoadError = L"the file is no version 46 BSP map";
        return false;
    }
    for (const BspLump &lump : header.Lumps)
        ok = ok && LumpInFile(lump, view.Size);
    if (!ok)
        world.LoadError = L"the file is cut short (a part of it lies past its end)";
    if (ok && useShaderScripts)
        ScanShaderScripts(world);
    ok = ok && ReadWorldLumps(world, view, header);
    if (!ok && world.LoadError.empty())
        world.LoadError = L"a number in the file refers outside the data it names";
    // Every image file the map's textures are made from is read and decoded ahead on other
    // threads from here on, in the order the two passes below make them: the workers go on to
    // the scripts' images while the records' textures are made, and decode while the map's
    // buffers are made.
    std::optional<sc::d3dx::PreparedImageFiles> prepared;
    if (ok && world.Device)
        prepared.emplace(MapImageFiles(world), MapImageLoad());
    if (ok && world.Device) {
        std::vector<BspVertex> vertices(world.VertexCopy.size());
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = ToBspVertex(world.VertexCopy[i]);
        world.VertexBuffer = CreateMapVertexBuffer(world.Device, vertices.data(), vertices.size());
        world.IndexBuffer =
            CreateMapIndexBuffer(world.Device, world.IndexCopy.data(), world.IndexCopy.size());
    }
    if (ok) {
        // One texture entry per shader record and per lightmap, null where none could be made
        // (always without a device).
        ReadMapShaderTextures(world);
        LoadShaderImages(world);
        prepared.reset();
        ReadLightmaps(world, view.View + header.Lumps[LUMP_LIGHTMAPS].Offset, world.NumLightmaps);
        ComputeBrushBounds(world);
        BuildPatches(world, view);
        FindSkyShader(world);
        LoadMapAreaFile(world, path);
        ok = LinkMapEntities(world.Collision);
        if (!ok)
            world.LoadError = L"its entities cannot be placed";
    }
    CloseMapFileView(view);
    if (!ok) {
        ClearBspWorld(world);
        world.Area.FreeAreaFile();
        // The scripts of a refused file are not kept.
        world.ShaderScripts.Sources.reset();
        world.ShaderScripts.Files.clear();
        world.ShaderScripts.SkyShader = nullptr;
        world.Sky.SkyShaderIndex = -1;
    }
    return ok;
}
