// The renderer's record of one drawable scene item: the Back map or mesh, or a Character, NPC or
// Object with its mesh.
#pragma once

#include "TransformKey.h"
#include "d3dx/d3dx9math.h"
#include "vocab/ItemKinds.h"

#include <cstdint>
#include <string>
#include <string_view>

class CSR_MeshData;
struct BspWorld;

// A render record's kind word. A word that is exactly a kind's word refers to the table's text of
// that kind, shared by every record; any other word (a kind in another case, an unknown word) is
// kept as a copy of its own, so the word read back is always the word that was set.
class RenderKindText {
public:
    RenderKindText() = default;
    RenderKindText(std::wstring_view word) { Set(word); }
    RenderKindText(const std::wstring &word) { Set(word); }
    RenderKindText(const wchar_t *word) { Set(word); }
    RenderKindText(const sc::vocab::ItemKindText &text) { Set(text.Word()); }
    RenderKindText(const RenderKindText &other) { Set(other.Word()); }
    RenderKindText(RenderKindText &&other) noexcept : text_(other.text_) { other.text_ = &Empty(); }
    RenderKindText &operator=(const RenderKindText &other) {
        if (this != &other)
            Set(other.Word());
        return *this;
    }
    RenderKindText &operator=(RenderKindText &&other) noexcept {
        if (this != &other) {
            Release();
            text_ = other.text_;
            other.text_ = &Empty();
        }
        return *this;
    }
    RenderKindText &operator=(std::wstring_view word) {
        Set(word);
        return *this;
    }
    RenderKindText &operator=(const std::wstring &word) {
        Set(word);
        return *this;
    }
    RenderKindText &operator=(const wchar_t *word) {
        Set(word);
        return *this;
    }
    RenderKindText &operator=(const sc::vocab::ItemKindText &text) {
        Set(text.Word());
        return *this;
    }
    ~RenderKindText() { Release(); }

    const std::wstring &Word() const { return text_->Word(); }
    sc::vocab::ItemKind Kind() const { return text_->Kind(); }
    bool Is(sc::vocab::ItemKind kind) const { return text_->Is(kind); }
    bool Has(std::uint32_t traits) const { return text_->Has(traits); }
    bool empty() const { return text_->empty(); }
    // The same word as the text's, byte for byte.
    bool SameWord(const sc::vocab::ItemKindText &other) const { return text_->SameWord(other); }
    void clear() {
        Release();
        text_ = &Empty();
    }
    // Whether the word is a copy of its own rather than the table's text.
    bool OwnsWord() const { return text_ != &sc::vocab::TextOfKind(text_->Kind()); }

private:
    static const sc::vocab::ItemKindText &Empty() { return sc::vocab::TextOfKind(sc::vocab::ItemKind::None); }
    void Release() {
        if (OwnsWord())
            delete text_;
    }
    void Set(std::wstring_view word) {
        const sc::vocab::ItemKind kind = sc::vocab::KindOfWord(word);
        const sc::vocab::ItemKindText *made = kind != sc::vocab::ItemKind::None || word.empty()
                                                  ? &sc::vocab::TextOfKind(kind)
                                                  : new sc::vocab::ItemKindText(std::wstring(word));
        Release();
        text_ = made;
    }

    // The table's text, or an owned text whose word names no kind.
    const sc::vocab::ItemKindText *text_ = &Empty();
};

// Whether a kind word names the Back item: the word "Back" whole and in its case, as kind words
// are matched everywhere ("back" or "BACK" name no kind).
inline bool IsBackKind(std::wstring_view word) {
    return sc::vocab::KindOfWord(word) == sc::vocab::ItemKind::Back;
}

// The background a Back record holds.
enum class MapFormat : std::uint8_t {
    None,       // no background: a map load failed, or the record is not a Back
    BspVer3,    // "BSP_VER3": a BSP map in World
    NormalVer1, // "NORMAL_VER1": a mesh background
};

// The format's word ("BSP_VER3", "NORMAL_VER1"); empty for None.
const wchar_t *MapFormatWord(MapFormat format);

// Laid out by size, so that the record keeps no padding between its fields.
struct CSR_RenderItem {
    int Id = 0;
    // The event to continue when the item's current action ends; PendingEventId 0 repeats the
    // item's bone animation.
    int PendingEventId = -1;
    int PendingSubId = -1;
    int PendingSourceId = -1;
    int EndMode = 0;
    int Tag = 0;
    int Visible = 1;
    int ScreenX = -1000;
    int ScreenY = -1000;
    // Where the item's particle emitter sits: the first object's node point in the camera's frame
    // as the last draw placed it (object transform and map matrix included), so that particles
    // drawn there cover the item. EmitterAnchorDrawn is false until the object is drawn.
    D3DXVECTOR3 EmitterAnchor{0.0f, 0.0f, 0.0f};
    TransformKey MoveKey;
    D3DXMATRIX DrawView;
    CSR_MeshData *Mesh = nullptr; // owned; null for a BSP Back item
    BspWorld *World = nullptr;    // owned; Back records only
    RenderKindText Kind;          // "Back", "Character", "NPC" or "Object", resolved as it is set
    std::wstring Name;
    MapFormat Format = MapFormat::None; // Back records only
    bool EmitterAnchorDrawn = false;
    bool Moving = false;

    CSR_RenderItem() { D3DXMatrixIdentity(&DrawView); }
};

// Destroys the record's mesh and strings without freeing the record.
void DestroyRenderItem(CSR_RenderItem *item);
// For a Back record: clears and frees its world, then destroys format, mesh and strings.
void DestroyBackRenderItem(CSR_RenderItem *item);
// For a Character, NPC or Object record: destroys its mesh and strings and frees the record.
void DeleteRenderItem(CSR_RenderItem *item);
