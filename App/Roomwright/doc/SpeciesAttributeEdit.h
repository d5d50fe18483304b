// The edits the species attribute editor makes on its working copy: the attribute list, the
// parent entries of an item function and the contents of the parent lists.
#pragma once

#include <string>
#include <vector>

#include "SpeciesInfo.h"

namespace rw {

// Appends the attribute "+" adds (Id -1, Alias "Default", values -1); its position.
int AddDefaultAttribute(SpeciesInfo &info);

// The texts of the attribute list: every Alias in order, an empty one first turned into
// "Default" in the record itself.
std::vector<std::wstring> AttributeAliases(SpeciesInfo &info);

// Removes the attribute at `index`. False when there is none; otherwise `removedId` is its Id
// and `selection` the position to show next (the one above it, 0 for the first).
bool RemoveAttribute(SpeciesInfo &info, int index, int &removedId, int &selection);

// For Character (kind 0) and NPC (kind 1) species in list order, appends a parent entry
// (AttrID -1) for every species the working copy has no entry for.
void SyncParentAttrLists(SpeciesInfo &info, const SpeciesLists &sets);

// The species of `kind` at `position`, or null.
const SpeciesInfo *SpeciesAt(const SpeciesLists *sets, int kind, int position);

// The parent entry of `kind` naming `species`, or null.
ParentAttrEntry *FindParentEntry(SpeciesInfo &info, int kind, const std::wstring &species);

// What the ParentSpecies and ParentAttribute lists show for a kind, a species position and an
// attribute position; the attribute list ends with "NONE", selected for a negative position.
// A kind without species gives two empty lists.
struct ParentListTexts {
    std::vector<std::wstring> Species;
    int SpeciesSelection = -1;
    std::vector<std::wstring> Attributes;
    int AttributeSelection = -1;
};
ParentListTexts FillParentLists(const SpeciesLists *sets, int kind, int speciesPosition, int attrPosition);

// The attribute position to show when `parent` (of `kind`) is chosen: the position of the
// attribute whose Id is the entry's AttrID (when that is above 0), else -1. False when the
// working copy has no entry for that species.
bool ParentAttributePosition(SpeciesInfo &info, const SpeciesInfo &parent, int kind, int &position);

// The ParentAttribute choice: the entry for `parent` takes the Id of the attribute at
// `attrPosition`, or -1 for "NONE" (any position past the attributes).
void ChooseParentAttribute(SpeciesInfo &info, const SpeciesInfo &parent, int kind, int attrPosition);

} // namespace rw
