// The scene exporter: offers the CHA, ANI, CAM and OBJ file types, asks for its options and
// writes the selected part of the scene in the chosen format.
#pragma once

#include "BoneRecord.h"

#include <maxsdk/max.h>

#include "base/atomicfile.h"
#include "model_layout/ModelFileLayout.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

// File types by extension.
enum ExportFileType { EXPORT_NONE = -1, EXPORT_CHA = 0, EXPORT_ANI = 1, EXPORT_CAM = 2, EXPORT_OBJ = 3 };

// The type of a path by its extension, case ignored; -1 for any other.
int FileTypeFromName(const char *path);

class Rigwriter : public SceneExport {
public:
    Rigwriter();
    ~Rigwriter() override;

    int ExtCount() override;
    const char *Ext(int n) override;
    const char *LongDesc() override;
    const char *ShortDesc() override;
    const char *AuthorName() override;
    const char *CopyrightMessage() override;
    const char *OtherMessage1() override;
    const char *OtherMessage2() override;
    unsigned int Version() override;
    void ShowAbout(HWND hWnd) override;
    int DoExport(const char *name, ExpInterface *ei, Interface *i, BOOL suppressPrompts = FALSE,
                 DWORD options = 0) override;
    BOOL SupportsOptions(int ext, DWORD options) override;

    // Writers; each returns false when it refused to write (after telling the user why).
    bool ExportCha();
    bool ExportAni();
    bool ExportCam();
    bool ExportObj();

    void CountSelection();
    // The centre of the bounds of all selected exportable meshes (engine axes); false when none.
    bool SelectedMeshesCentre(Point3 &centre);
    // The selected exportable meshes whose object transform changes over the animation range.
    std::vector<INode *> MovingMeshes();
    // The kinds of the selected nodes, counted: "2 bones and 1 light".
    std::string DescribeSelectionKinds();
    void WriteFileHeader(int type);
    void WriteCameras();
    void WriteLights();
    void WriteMaterials();
    void WriteMaterial(Mtl *mtl, uint32_t index);
    bool WriteMeshes();
    bool WriteMeshRecord(INode *node);
    void WriteSkin(INode *node);
    void WriteBoneRecords(const std::vector<BoneRecord> &bones);
    void WriteBoneAnimation();
    void WriteBoneTracks(INode *node, const std::vector<BoneRecord> &bones, uint32_t boneCount,
                         uint32_t keyCount);
    bool WriteObjectAnimation(INode *node);
    void WriteCameraPath();

    // The file name a material's bitmap is written as. The image is put beside the model file
    // (FinishModelFiles writes it); a texture that was not found is named in a warning.
    std::string TextureFileName(BitmapTex *tex, Mtl *mtl);
    // After the model file is written: writes the images of its materials and shows the
    // warnings gathered while writing (texture files, what the file cannot hold).
    void FinishModelFiles();

    // Field writers (little-endian) to the output file.
    void WriteLengthString(const std::string &text);
    void WriteU8(uint8_t v);
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);
    void WriteI32(int32_t v);
    void WriteF32(float v);
    void WritePoint(const Point3 &p);
    // A record of the model file's layout, its fields in file order.
    template <typename R> void WriteRecord(const R &r) {
        modellayout::ForEachScalar(r, [this]<typename T>(const T &v) {
            if constexpr (std::is_same_v<T, float>)
                WriteF32(v);
            else if constexpr (std::is_same_v<T, int32_t>)
                WriteI32(v);
            else if constexpr (std::is_same_v<T, uint32_t>)
                WriteU32(v);
            else if constexpr (std::is_same_v<T, uint16_t>)
                WriteU16(v);
            else {
                static_assert(std::is_same_v<T, uint8_t>);
                WriteU8(v);
            }
        });
    }

    // Opens the output for the writers (used by DoExport and tests). Nothing reaches the named
    // file before CloseOutput(true) succeeds, so a failed export leaves the old file whole.
    bool OpenOutput(const char *path);
    // Finishes the output: with `keep` the written bytes replace the file, otherwise they are
    // dropped. False when any write, the flush or the replacement failed (or `keep` is false).
    bool CloseOutput(bool keep = true);
    bool IsOutputOpen() const { return output_.IsOpen(); }

    Interface *ip = nullptr;
    ExpInterface *ei = nullptr;
    DWORD sampleDelay = 100;
    float version = 0.2f;
    DWORD materialCount = 0;
    DWORD meshCount = 0;
    DWORD cameraCount = 0;
    DWORD lightCount = 0;
    std::vector<Mtl *> materials;
    Matrix3 objectTM;
    DWORD written = 0;

private:
    void PutBytes(const void *bytes, size_t n);

    // Warnings shown once the model file is written.
    std::vector<std::string> warnings_;
    // An image file to put beside the model: the source file's path or the image's bytes.
    struct PendingTexture {
        std::string source; // what the image comes from, one entry each
        std::string name;   // the file name the model file names it by
        std::string file;
        std::string bytes;
    };
    std::vector<PendingTexture> pendingTextures_;
    std::string outputPath_;
    // Of a scene without bones: the centre of all the exported meshes, written as each mesh's
    // centre and node point so that the engine keeps the meshes together at the item's place.
    bool sharedCentre_ = false;
    Point3 modelCentre_;

    sc::AtomicFile output_;
    std::string pending_;    // bytes not yet handed to output_
    bool nonFinite_ = false; // a value that is not a finite number was written
    bool writeFailed_ = false;
};

// Largest vertex, face, material or bone count the model files can index (16-bit fields).
constexpr uint32_t kMaxFileCount = 0xFFFF;
