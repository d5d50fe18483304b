// The space-script fragments the editor sends the engine for single items and for the space's
// own settings. Free texts (aliases, species, file names, the style alias) are escaped; numbers
// use "%f" and "%d" with '.' as the decimal point.
#pragma once

#include <string>

#include "ItemRecord.h"
#include "vocab/ItemKinds.h"

namespace rw {

// The editor keeps a kind as its code (KindCode), the number of its tree category; -1 for none.
using sc::vocab::ItemKind;
using sc::vocab::KindCode;
using sc::vocab::KindOfCode;
using sc::vocab::KindOfWord;

// Whether the category is one of the actor kinds (Character, NPC, Object).
inline bool IsActorCategory(int category) {
    return sc::vocab::IsActorKind(KindOfCode(category));
}

// "Back", "Character", "NPC", "Object", "Dialog" for kinds 0 to 4, "Ctrl" for 5; null otherwise.
const wchar_t *KindElement(int kind);
// "CharacterCluster", "NpcCluster", "ObjectCluster" for kinds 1 to 3; null otherwise.
const wchar_t *KindCluster(int kind);
// "static" ... "slider" for control types 0 to 7; null otherwise.
const wchar_t *CtrlStyleName(int type);
// The kind whose element name this is (0 to 4), -1 for any other text.
int KindFromElement(const std::wstring &element);
int KindFromElement(ItemKind kind);

// A position, size and rotation triple each, as the panel and the placements carry them.
struct Placement {
    float Position[3] = {0, 0, 0};
    float Size[3] = {100, 100, 100};
    float Rotation[3] = {0, 0, 0};
};

// The hidden species entry of a new species of kind 1 to 3.
std::wstring SpeciesEntryMessage(int kind, const ItemRecord &entry, const std::wstring &styleAlias);

// Adding an item: the Back or an actor (kinds 0 to 3; `source` carries Id, species, alias and
// file, `record` the placement), a Dialog with its remaining controls, one control.
std::wstring AddItemMessage(int kind, const ItemRecord &source, const ItemRecord &record,
                            const std::wstring &styleAlias);
std::wstring AddDialogMessage(const ItemRecord &dialog);
std::wstring AddCtrlMessage(int dialogId, const CtrlRecord &ctrl, const std::wstring &templateAlias);

// Placing an item: the style line sent before a Back's placement, the Back, an actor, a Dialog
// and a control (with or without its size).
std::wstring BackStyleMessage(const std::wstring &styleAlias);
std::wstring PlaceItemMessage(int kind, const ItemRecord &item, const std::wstring &styleAlias);
std::wstring PlaceDialogMessage(const ItemRecord &dialog);
std::wstring PlaceCtrlMessage(int dialogId, const CtrlRecord &ctrl, bool withSize, int xSize, int ySize);

// The attributes edited in the item panel for kinds 0 to 4, and for a control.
std::wstring ItemAttributesMessage(int kind, int id, const std::wstring &alias, const Placement &p,
                                   bool show);
std::wstring CtrlAttributesMessage(int dialogId, const CtrlRecord &ctrl, const std::wstring &alias, float x,
                                   float y, float xSize, float ySize, bool show);

// Deleting the selected item (kinds 0 to 4) or control (kind 5; `id` is the control's, `dialogId`
// the dialog's), and removing an item with its species.
std::wstring DeleteItemMessage(int kind, int id, int dialogId);
std::wstring SystemDeleteItemMessage(int kind, int id, const std::wstring &species);

// Space settings.
std::wstring RenderMethodMessage(int row); // empty for a row without a method
std::wstring ShadowMethodMessage(int row);
std::wstring SpaceSizeMessage(int width, int height);
std::wstring SpaceScrollMessage(int x, int y, int z);

struct MiniMeSettings {
    float XPosition = 0.0f, YPosition = 0.0f, ZPosition = 0.0f;
    float XSize = 1.0f, YSize = 1.0f, ZSize = 1.0f;
    bool Show = true;
};
struct FullScreenSettings {
    int ColorBit = 32;
    int Width = 1024;
    int Height = 768;
};
std::wstring MiniMeMessage(const MiniMeSettings &s);
std::wstring FullScreenMessage(const FullScreenSettings &s);

} // namespace rw
