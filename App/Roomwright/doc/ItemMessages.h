// The space-script fragments the editor sends the engine for single items and for the space's
// own settings. Free texts (aliases, species, file names, the style alias) are escaped; numbers
// use "%f" and "%d" with '.' as the decimal point.
#pragma once

#include <string>

#include "ItemRecord.h"
#include "vocab/ItemKinds.h"

namespace rw {

using sc::vocab::IsActorKind;
using sc::vocab::ItemKind;
using sc::vocab::KindOfWord;

// The element of the kind, its word in the table, for the item categories (Back to Dialog) and Ctrl;
// null otherwise.
const wchar_t *KindElement(ItemKind kind);
// The cluster element of an actor kind ("CharacterCluster", "NpcCluster", "ObjectCluster"); null
// otherwise.
const wchar_t *KindCluster(ItemKind kind);
// "static" ... "slider" for control types 0 to 7; null otherwise.
const wchar_t *CtrlStyleName(int type);
// The kind when it is an item category (Back to Dialog), None for any other.
ItemKind KindFromElement(ItemKind kind);

// A position, size and rotation triple each, as the panel and the placements carry them.
struct Placement {
    float Position[3] = {0, 0, 0};
    float Size[3] = {100, 100, 100};
    float Rotation[3] = {0, 0, 0};
};

// The hidden species entry of a new species of an actor kind.
std::wstring SpeciesEntryMessage(ItemKind kind, const ItemRecord &entry, const std::wstring &styleAlias);

// Adding an item: the Back or an actor (the kinds of the space item lists; `source` carries Id, species,
// alias and file, `record` the placement), a Dialog with its remaining controls, one control.
std::wstring AddItemMessage(ItemKind kind, const ItemRecord &source, const ItemRecord &record,
                            const std::wstring &styleAlias);
std::wstring AddDialogMessage(const ItemRecord &dialog);
std::wstring AddCtrlMessage(int dialogId, const CtrlRecord &ctrl, const std::wstring &templateAlias);

// Placing an item: the style line sent before a Back's placement, the Back, an actor, a Dialog
// and a control (with or without its size).
std::wstring BackStyleMessage(const std::wstring &styleAlias);
std::wstring PlaceItemMessage(ItemKind kind, const ItemRecord &item, const std::wstring &styleAlias);
std::wstring PlaceDialogMessage(const ItemRecord &dialog);
std::wstring PlaceCtrlMessage(int dialogId, const CtrlRecord &ctrl, bool withSize, int xSize, int ySize);

// The attributes edited in the item panel for the item categories, and for a control.
std::wstring ItemAttributesMessage(ItemKind kind, int id, const std::wstring &alias, const Placement &p,
                                   bool show);
std::wstring CtrlAttributesMessage(int dialogId, const CtrlRecord &ctrl, const std::wstring &alias, float x,
                                   float y, float xSize, float ySize, bool show);

// Deleting the selected item (an item category) or control (Ctrl; `id` is the control's, `dialogId`
// the dialog's), and removing an item with its species.
std::wstring DeleteItemMessage(ItemKind kind, int id, int dialogId);
std::wstring SystemDeleteItemMessage(ItemKind kind, int id, const std::wstring &species);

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
