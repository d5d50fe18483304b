// The process-wide registry of images named by shader scripts: 2048 slots filled in order, a
// creation list of the same capacity, and the four built-in images.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

struct IDirect3DTexture9;

constexpr int MAX_IMAGE_SLOTS = 2048;
constexpr int IMAGE_ID_BASE = 1024;
constexpr int32_t WRAP_CLAMP = 0x2900;
constexpr int32_t WRAP_REPEAT = 0x2901;

struct ImageRecord {
    char Name[64] = {};
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Id = 0; // creation index + 1024
    bool Mipmap = false;
    bool AllowPicmip = false;
    int32_t WrapMode = WRAP_REPEAT;
    IDirect3DTexture9 *Texture = nullptr;
    bool TextureSought = false; // its file was looked for (found or not) since the last release
};

struct ImageRegistry {
    ImageRecord *Slots[MAX_IMAGE_SLOTS] = {};
    ImageRecord *Created[MAX_IMAGE_SLOTS] = {};
    int32_t CreatedCount = 0;
    ImageRecord *DefaultImage = nullptr;
    ImageRecord *WhiteImage = nullptr;
    ImageRecord *DlightImage = nullptr;
    ImageRecord *FogImage = nullptr;
    // Slots fill in order without holes: the slot of each stored name, and how many are filled, so
    // that a look-up does not compare against every stored name.
    std::unordered_map<std::string, int> SlotOf;
    int FilledSlots = 0;
    // Changes whenever a record is added or the registry is emptied or its creation list reset, so
    // that whoever kept a number can tell whether the records are still the ones it saw.
    uint64_t Content = 0;
};

ImageRegistry &GetImageRegistry();

// Slot of `name` (exact comparison) or of the first empty slot; `found` tells which. Returns -1
// when every slot is taken by another name.
int FindImageSlot(const char *name, bool &found);
// The record of that name, or a new one without texture; null for a null name or a full registry.
ImageRecord *FindOrCreateImage(const char *name, bool mipmap, bool allowPicmip, int32_t wrapMode);
ImageRecord *CreateImageRecord(const char *name, int32_t width, int32_t height, bool mipmap, bool allowPicmip,
                               int32_t wrapMode);
// Deletes every record of the slots (with any texture it still holds) and forgets the creation list and the
// built-in images.
void DeleteAllImageRecords();
// The same for a registry kept aside.
void DeleteImageRecords(ImageRegistry &registry);
// Releases the texture of every record and lets its file be sought again; the records stay.
void ReleaseImageTextures(ImageRegistry &registry);
// Forgets the creation list and the built-in image references; the slots stay.
void ResetImageCreationList();
