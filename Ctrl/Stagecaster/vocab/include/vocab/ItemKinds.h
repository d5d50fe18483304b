// The kinds of things an event script names as a target or a source: every kind word with its
// elements in a space script and what it is, read by the engine (which list holds an item, which
// items act) and by the editor (which elements it writes, which kinds it offers).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace sc::vocab {

// The kinds numbered as the engine's KindCode and the editor's tree categories: the Back item,
// the three actor kinds, dialogs and their controls, and the application itself.
enum class ItemKind : int { None = -1, Back = 0, Character, NPC, Object, Dialog, Ctrl, App };

// What a kind is, as bits of ItemKindRow::traits.
enum KindTrait : std::uint32_t {
    kSpaceItem = 1u << 0, // an item of the space's item lists, placed and drawn (Back and the actors)
    kActs = 1u << 1,      // an actor: it has a species, raises actor events, walks and collides
};

struct ItemKindRow {
    ItemKind kind;
    std::wstring_view word;    // the kind word of TargetStyle, SourceStyle and TargetType; the item element
    std::wstring_view cluster; // the element holding its species and items; empty for none
    std::wstring_view species; // the element of one of its species; empty for none
    std::uint32_t traits;

    constexpr bool Has(std::uint32_t trait) const { return (traits & trait) != 0; }
};

// One row per kind, in the order of the enum.
inline constexpr ItemKindRow kItemKinds[] = {
    {ItemKind::Back, L"Back", L"", L"", kSpaceItem},
    {ItemKind::Character, L"Character", L"CharacterCluster", L"CharacterSpecies", kSpaceItem | kActs},
    {ItemKind::NPC, L"NPC", L"NpcCluster", L"NpcSpecies", kSpaceItem | kActs},
    {ItemKind::Object, L"Object", L"ObjectCluster", L"ObjectSpecies", kSpaceItem | kActs},
    {ItemKind::Dialog, L"Dialog", L"", L"", 0},
    {ItemKind::Ctrl, L"Ctrl", L"", L"", 0},
    {ItemKind::App, L"App", L"AppCluster", L"", 0},
};

inline constexpr int kItemKindCount = static_cast<int>(sizeof(kItemKinds) / sizeof(kItemKinds[0]));

// The kinds that act, in the order the engine walks them and keeps their species lists.
inline constexpr ItemKind kActorKinds[] = {ItemKind::Character, ItemKind::NPC, ItemKind::Object};
// The kinds of the space's item lists, the Back first.
inline constexpr ItemKind kSpaceItemKinds[] = {ItemKind::Back, ItemKind::Character, ItemKind::NPC,
                                               ItemKind::Object};

// The row of the kind; nullptr for None or a value outside the enum.
constexpr const ItemKindRow *FindItemKind(ItemKind kind) {
    const int at = static_cast<int>(kind);
    return at >= 0 && at < kItemKindCount ? &kItemKinds[at] : nullptr;
}

// The kind a word names, matched whole and in its case; None for any other text.
constexpr ItemKind KindOfWord(std::wstring_view word) {
    for (const ItemKindRow &row : kItemKinds)
        if (row.word == word)
            return row.kind;
    return ItemKind::None;
}

// The kind of an editor category or an engine KindCode; None outside the enum.
constexpr ItemKind KindOfCode(int code) {
    return code >= 0 && code < kItemKindCount ? static_cast<ItemKind>(code) : ItemKind::None;
}

constexpr int KindCode(ItemKind kind) {
    return static_cast<int>(kind);
}

// The kind word, ended by a null as every row's word is; "" for None.
constexpr const wchar_t *KindWord(ItemKind kind) {
    const ItemKindRow *row = FindItemKind(kind);
    return row ? row->word.data() : L"";
}

// The element of the kind's cluster and of one of its species, null-ended; "" for none.
constexpr const wchar_t *ClusterElement(ItemKind kind) {
    const ItemKindRow *row = FindItemKind(kind);
    return row ? row->cluster.data() : L"";
}
constexpr const wchar_t *SpeciesElement(ItemKind kind) {
    const ItemKindRow *row = FindItemKind(kind);
    return row ? row->species.data() : L"";
}

// Whether the kind has any of the traits; false for None.
constexpr bool KindHas(ItemKind kind, std::uint32_t traits) {
    const ItemKindRow *row = FindItemKind(kind);
    return row && row->Has(traits);
}

constexpr bool IsActorKind(ItemKind kind) {
    return KindHas(kind, kActs);
}

// The place of an actor kind among the species lists (Character 0, NPC 1, Object 2); -1 for the
// kinds that have no species.
constexpr int SpeciesIndex(ItemKind kind) {
    return IsActorKind(kind) ? KindCode(kind) - KindCode(ItemKind::Character) : -1;
}

// The actor kind of a species list (0 Character, 1 NPC, 2 Object); None for any other index.
constexpr ItemKind ActorKindAt(int speciesIndex) {
    return speciesIndex >= 0 && speciesIndex < static_cast<int>(sizeof(kActorKinds) / sizeof(kActorKinds[0]))
               ? kActorKinds[speciesIndex]
               : ItemKind::None;
}

// A kind word as a script or a message spells it, with the kind it names resolved once when it is
// set. The word stays as it was given, so that what is written back is byte-equal; readers ask the
// kind. A word of no kind keeps None.
class ItemKindText {
public:
    ItemKindText() = default;
    ItemKindText(std::wstring word) : word_(std::move(word)), kind_(KindOfWord(word_)) {}
    ItemKindText(const wchar_t *word) : ItemKindText(std::wstring(word)) {}
    // The word of a kind as the table spells it.
    explicit ItemKindText(ItemKind kind)
        : word_(KindWord(kind)), kind_(FindItemKind(kind) ? kind : ItemKind::None) {}

    const std::wstring &Word() const { return word_; }
    ItemKind Kind() const { return kind_; }
    bool Is(ItemKind kind) const { return kind_ == kind; }
    bool Has(std::uint32_t traits) const { return KindHas(kind_, traits); }
    bool empty() const { return word_.empty(); }
    void clear() {
        word_.clear();
        kind_ = ItemKind::None;
    }
    // The same word, byte for byte. Words of a kind match whole, so the kinds decide; only words of
    // no kind are compared as text.
    bool SameWord(const ItemKindText &other) const {
        return kind_ == other.kind_ && (kind_ != ItemKind::None || word_ == other.word_);
    }
    // Equal when the words are; the kinds follow from them.
    bool operator==(const ItemKindText &other) const { return SameWord(other); }

private:
    std::wstring word_;
    ItemKind kind_ = ItemKind::None;
};

// The text of each kind as the table spells it, made once for the program's life; the empty text
// for None or a value outside the enum.
inline const ItemKindText &TextOfKind(ItemKind kind) {
    static const auto texts = [] {
        std::array<ItemKindText, kItemKindCount + 1> made{};
        for (int at = 0; at < kItemKindCount; ++at)
            made[at] = ItemKindText(kItemKinds[at].kind);
        return made;
    }();
    return texts[FindItemKind(kind) ? KindCode(kind) : kItemKindCount];
}

} // namespace sc::vocab
