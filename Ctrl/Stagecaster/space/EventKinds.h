// The kind words of items as events and actions name them.
#pragma once

#include "space/CSS_Space.h"

#include <string>

// The kind a word names; None for any other text.
inline ItemKind KindOf(const std::wstring &word) {
    return sc::vocab::KindOfWord(word);
}
// "Back", "Character", "NPC" or "Object" give their kind; any other word gives false.
bool ItemKindFromWord(const std::wstring &word, ItemKind &kind);
// "Character", "NPC" or "Object": the kinds that act (the Back item is not one of them).
bool ActorKindFromWord(const std::wstring &word, ItemKind &kind);
// The word of an actor kind as a string kept for the program's life; "" for the Back kind.
const std::wstring &ActorKindString(ItemKind kind);
// The kind of an actor kind text; false for the others.
inline bool ActorKindOf(const sc::vocab::ItemKindText &text, ItemKind &kind) {
    if (!sc::vocab::IsActorKind(text.Kind()))
        return false;
    kind = text.Kind();
    return true;
}
// The kind of a text naming the Back item or an actor kind; false for the others.
inline bool SpaceItemKindOf(const sc::vocab::ItemKindText &text, ItemKind &kind) {
    if (!text.Has(sc::vocab::kSpaceItem))
        return false;
    kind = text.Kind();
    return true;
}
inline bool IsActorKindWord(const std::wstring &word) {
    ItemKind kind;
    return ActorKindFromWord(word, kind);
}
