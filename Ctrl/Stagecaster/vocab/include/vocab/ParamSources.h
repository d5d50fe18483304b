// Where an action's parameter comes from (its ParamSource, and the editor's ParamType): every
// source word with what it means, read by the engine (which item or record it takes) and by
// the editor (its data type list).
#pragma once

#include <cstdint>
#include <string_view>

namespace sc::vocab {

enum class ParamSource : int { None = -1, SpaceItem = 0, ExplorerItem, ControllItem, VariableData };

// What a source is, as bits of ParamSourceRow::traits.
enum ParamSourceTrait : std::uint32_t {
    kNamesItem = 1u << 0,  // the action names its item: one of the space, or an explorer species
    kFromRecord = 1u << 1, // the value comes from a record: a control's row or a variable
};

struct ParamSourceRow {
    ParamSource source;
    std::wstring_view word;
    std::uint32_t traits;

    constexpr bool Has(std::uint32_t trait) const { return (traits & trait) != 0; }
};

// One row per source, in the order of the enum and of the editor's data type list.
inline constexpr ParamSourceRow kParamSources[] = {
    {ParamSource::SpaceItem, L"SpaceItem", kNamesItem},
    {ParamSource::ExplorerItem, L"ExplorerItem", kNamesItem},
    {ParamSource::ControllItem, L"ControllItem", kFromRecord},
    {ParamSource::VariableData, L"VariableData", kFromRecord},
};

// The source a word names, matched whole and in its case; None for any other text.
constexpr ParamSource ParamSourceOf(std::wstring_view word) {
    for (const ParamSourceRow &row : kParamSources)
        if (row.word == word)
            return row.source;
    return ParamSource::None;
}

// The source's word, ended by a null; "" for None.
constexpr const wchar_t *ParamSourceWord(ParamSource source) {
    for (const ParamSourceRow &row : kParamSources)
        if (row.source == source)
            return row.word.data();
    return L"";
}

constexpr bool SourceIs(std::wstring_view word, ParamSource source) {
    return source != ParamSource::None && ParamSourceOf(word) == source;
}

// Whether the word names a source with any of the traits; false for any other text.
constexpr bool SourceHas(std::wstring_view word, std::uint32_t traits) {
    for (const ParamSourceRow &row : kParamSources)
        if (row.word == word)
            return row.Has(traits);
    return false;
}

} // namespace sc::vocab
