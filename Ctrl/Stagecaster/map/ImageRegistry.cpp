/*
 * Keeps image records by name, handing back the stored record when a name is asked for again.
 * Creation cuts the name, looks it up through SlotOf, then fills the next slot and the creation
 * list together. Every such change, and every reset, takes a new Content number.
 */
#include "ImageRegistry.h"

#include <d3d9/d3d9.h>

#include <cstring>

namespace {

// One counter serves all registries, so a registry kept aside and the current one do not receive
// the same number.
uint64_t NextContent() {
    static uint64_t last = 0;
    return ++last;
}

} // namespace

ImageRegistry &GetImageRegistry() {
    static ImageRegistry registry;
    return registry;
}

int FindImageSlot(const char *name, bool &found) {
    ImageRegistry &reg = GetImageRegistry();
    auto it = reg.SlotOf.find(name);
    found = it != reg.SlotOf.end();
    if (found)
        return it->second;
    return reg.FilledSlots < MAX_IMAGE_SLOTS ? reg.FilledSlots : -1;
}

ImageRecord *CreateImageRecord(const char *name, int32_t width, int32_t height, bool mipmap, bool allowPicmip,
                               int32_t wrapMode) {
    if (!name)
        return nullptr;
    // Stored names are cut to 63 characters, so look the cut name up.
    char cut[64];
    std::strncpy(cut, name, sizeof(cut) - 1);
    cut[sizeof(cut) - 1] = 0;
    bool found = false;
    int slot = FindImageSlot(cut, found);
    ImageRegistry &reg = GetImageRegistry();
    // An existing record comes back as it is; the size and flags passed in are ignored.
    if (found)
        return reg.Slots[slot];
    if (slot < 0 || reg.CreatedCount >= MAX_IMAGE_SLOTS)
        return nullptr;
    auto *rec = new ImageRecord;
    std::memcpy(rec->Name, cut, sizeof(cut));
    rec->Width = width;
    rec->Height = height;
    // After the creation list is reset, numbering starts again at 1024 while older records keep
    // their Id.
    rec->Id = reg.CreatedCount + IMAGE_ID_BASE;
    rec->Mipmap = mipmap;
    rec->AllowPicmip = allowPicmip;
    rec->WrapMode = wrapMode;
    reg.Slots[slot] = rec;
    reg.SlotOf.emplace(rec->Name, slot);
    reg.FilledSlots = slot + 1;
    reg.Created[reg.CreatedCount++] = rec;
    reg.Content = NextContent();
    return rec;
}

ImageRecord *FindOrCreateImage(const char *name, bool mipmap, bool allowPicmip, int32_t wrapMode) {
    return CreateImageRecord(name, 0, 0, mipmap, allowPicmip, wrapMode);
}

namespace {

void ForgetCreationList(ImageRegistry &reg) {
    for (auto &rec : reg.Created)
        rec = nullptr;
    reg.CreatedCount = 0;
    reg.DefaultImage = reg.WhiteImage = reg.DlightImage = reg.FogImage = nullptr;
    reg.Content = NextContent();
}

} // namespace

void ResetImageCreationList() {
    ForgetCreationList(GetImageRegistry());
}

void DeleteImageRecords(ImageRegistry &reg) {
    for (auto &rec : reg.Slots) {
        // A texture still held (an image no map released) goes with its record.
        if (rec && rec->Texture)
            rec->Texture->Release();
        delete rec;
        rec = nullptr;
    }
    // The names must go with the records, or a later look-up would return an emptied slot.
    reg.SlotOf.clear();
    reg.FilledSlots = 0;
    ForgetCreationList(reg);
}

void DeleteAllImageRecords() {
    DeleteImageRecords(GetImageRegistry());
}

void ReleaseImageTextures(ImageRegistry &reg) {
    for (ImageRecord *rec : reg.Slots) {
        if (!rec)
            continue;
        if (rec->Texture)
            rec->Texture->Release();
        rec->Texture = nullptr;
        // Without this the record would still count as looked for, though its texture is gone.
        rec->TextureSought = false;
    }
}
