#include "space/EventKinds.h"

#include <string_view>

bool ItemKindFromWord(const std::wstring &word, ItemKind &kind) {
    if (word == L"Back")
        kind = ItemKind::Back;
    else if (!ActorKindFromWord(word, kind))
        return false;
    return true;
}

bool ActorKindFromWord(const std::wstring &word, ItemKind &kind) {
    using namespace std::literals; // the words' lengths known here, not counted on every call
    if (word == L"Character"sv)
        kind = ItemKind::Character;
    else if (word == L"NPC"sv)
        kind = ItemKind::NPC;
    else if (word == L"Object"sv)
        kind = ItemKind::Object;
    else
        return false;
    return true;
}

const std::wstring &ActorKindString(ItemKind kind) {
    static const std::wstring words[] = {L"", L"Character", L"NPC", L"Object"};
    const int k = static_cast<int>(kind);
    return words[k >= 1 && k <= 3 ? k : 0];
}
