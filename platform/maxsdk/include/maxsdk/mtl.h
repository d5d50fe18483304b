// Materials and texture maps of the host.
#pragma once

#include <maxsdk/geom.h>
#include <maxsdk/maxtypes.h>

#include <string>
#include <vector>

class MtlBase {
public:
    virtual ~MtlBase() = default;
    virtual Class_ID ClassID() = 0;
    virtual SClass_ID SuperClassID() = 0;
    const std::string &GetName() const { return name_; }
    void SetName(const std::string &name) { name_ = name; }

private:
    std::string name_;
};

class Texmap : public MtlBase {
public:
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
};

// Texture read from an image file. The host keeps the file's absolute path once it has found the
// file; a name it could not find stays as the scene gives it (never an absolute path then). An
// image the scene file holds itself has its encoded bytes here, its map name being the scene's
// own name for it ("*0").
class BitmapTex : public Texmap {
public:
    Class_ID ClassID() override { return BMTEX_CLASS_ID; }
    const std::string &GetMapName() const { return file_; }
    void SetMapName(const std::string &file) { file_ = file; }

    // The encoded image (a PNG, JPEG, TGA... file's bytes) and its usual extension ("png"),
    // when the scene holds the image; empty otherwise.
    const std::string &GetEmbeddedImage() const { return image_; }
    const std::string &GetEmbeddedImageExt() const { return imageExt_; }
    void SetEmbeddedImage(std::string bytes, std::string ext) {
        image_ = std::move(bytes);
        imageExt_ = std::move(ext);
    }

private:
    std::string file_;
    std::string image_;
    std::string imageExt_;
};

class Mtl : public MtlBase {
public:
    SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
    virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    // 0 to 1.
    virtual float GetShininess(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    // Transparency, 0 (opaque) to 1.
    virtual float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual int NumSubMtls() { return 0; }
    // Sub-material slot i; an empty slot is null.
    virtual Mtl *GetSubMtl(int i) {
        (void)i;
        return nullptr;
    }
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap *GetSubTexmap(int i) {
        (void)i;
        return nullptr;
    }
};

// Standard material: colours, shininess, transparency and map slots (ID_DI is diffuse).
class StdMat : public Mtl {
public:
    Color ambient{0.588f, 0.588f, 0.588f};
    Color diffuse{0.588f, 0.588f, 0.588f};
    Color specular{0.9f, 0.9f, 0.9f};
    float shininess = 0.1f;
    float transparency = 0;
    Texmap *maps[NTEXMAPS] = {};

    Class_ID ClassID() override { return DMTL_CLASS_ID; }
    Color GetAmbient(int, BOOL) override { return ambient; }
    Color GetDiffuse(int, BOOL) override { return diffuse; }
    Color GetSpecular(int, BOOL) override { return specular; }
    float GetShininess(int, BOOL) override { return shininess; }
    float GetXParency(int, BOOL) override { return transparency; }
    int NumSubTexmaps() override { return NTEXMAPS; }
    Texmap *GetSubTexmap(int i) override { return i >= 0 && i < NTEXMAPS ? maps[i] : nullptr; }
};

// Multi/sub-object material: faces pick a slot by their material id.
class MultiMtl : public Mtl {
public:
    std::vector<Mtl *> slots; // null = empty slot; not owned

    Class_ID ClassID() override { return MULTI_CLASS_ID; }
    Color GetAmbient(int, BOOL) override { return {0.5f, 0.5f, 0.5f}; }
    Color GetDiffuse(int, BOOL) override { return {0.5f, 0.5f, 0.5f}; }
    Color GetSpecular(int, BOOL) override { return {0.5f, 0.5f, 0.5f}; }
    float GetShininess(int, BOOL) override { return 0.25f; }
    float GetXParency(int, BOOL) override { return 0.5f; }
    int NumSubMtls() override { return static_cast<int>(slots.size()); }
    Mtl *GetSubMtl(int i) override { return i >= 0 && i < NumSubMtls() ? slots[i] : nullptr; }
};
