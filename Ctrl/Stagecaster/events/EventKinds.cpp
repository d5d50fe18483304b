/*
 * Maps item-kind words to ItemKind by exact, case-sensitive comparison; the wider lookup tests
 * "Back" itself and leaves other words to the actor lookup.
 */
#include "events/EventKinds.h"

bool ItemKindFromWord(const std::wstring &word, ItemKind &kind) {
    if (word == L"Back")
        kind = ItemKind::Back;
    else if (!ActorKindFromWord(word, kind))
        return false;
    return true;
}

// False for any other word, "Back" and the empty one included; `kind` then keeps the caller's
// value.
bool ActorKindFromWord(const std::wstring &word, ItemKind &kind) {
    if (word == L"Character")
        kind = ItemKind::Character;
    else if (word == L"NPC")
        kind = ItemKind::NPC;
    else if (word == L"Object")
        kind = ItemKind::Object;
    else
        return false;
    return true;
}
