// Storing a species' or the App's attribute set into the document and the message that sends
// it to the engine; and the clean-up of Action conditions when an attribute definition goes.
// Used by the species attribute editor and by the main window.
#pragma once

#include <string>

#include "SpaceDocument.h"
#include "vocab/ItemKinds.h"

namespace rw {

// Stores `info` as the species `alias` of an actor kind (created on first use; its attribute ids
// become 1 .. n) and returns the message that sends it. Kind App stores and sends the App's set
// instead. Any other kind returns an empty text.
std::wstring StoreSpeciesAttributes(SpaceDocument &doc, sc::vocab::ItemKind kind, const std::wstring &alias,
                                    SpeciesInfo &info);

// Copies `info` into the App's attribute set when the document holds one, renumbers the
// attributes of `info` 1 .. n and returns the AppCluster message.
std::wstring StoreAppAttributes(SpaceDocument &doc, SpeciesInfo &info);

// Pass 1, 2, 3 stands for Character, NPC, Object. When `kind` is the pass's kind and the
// Action's source is an item of that species, the conditions comparing source attribute `id`
// are removed from both lists. True when the Action is to be sent again.
bool DropSourceAttrConditions(const SpaceDocument &doc, int pass, EventRecord &action,
                              sc::vocab::ItemKind kind, const std::wstring &alias, int id);
// The same for the first Animation targeting that species: the conditions comparing target
// attribute `id` are removed.
bool DropTargetAttrConditions(int pass, EventRecord &action, sc::vocab::ItemKind kind,
                              const std::wstring &alias, int id);

} // namespace rw
