/*
 * Converts between kind words and item kinds, writing the caller's kind only when the word is
 * accepted.
 */
#include "space/EventKinds.h"

bool ItemKindFromWord(const std::wstring &word, ItemKind &kind) {
    const ItemKind k = sc::vocab::KindOfWord(word);
    if (!sc::vocab::KindHas(k, sc::vocab::kSpaceItem))
        return false;
    kind = k;
    return true;
}

bool ActorKindFromWord(const std::wstring &word, ItemKind &kind) {
    const ItemKind k = sc::vocab::KindOfWord(word);
    if (!sc::vocab::IsActorKind(k))
        return false;
    kind = k;
    return true;
}

const std::wstring &ActorKindString(ItemKind kind) {
    // The kind's number is the index, so the words must stay in the order of the enum values 1 to
    // 3; slot 0 answers for every kind that is no actor.
    static const std::wstring words[] = {L"", KindWord(ItemKind::Character), KindWord(ItemKind::NPC),
                                         KindWord(ItemKind::Object)};
    const int k = static_cast<int>(kind);
    return words[sc::vocab::IsActorKind(kind) ? k : 0];
}
