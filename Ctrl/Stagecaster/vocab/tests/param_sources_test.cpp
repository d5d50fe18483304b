/*
 * Checks the parameter source table in both directions: words to sources, sources to words, and
 * traits to the words that carry them. The lookups scan the rows by word or by source, so they
 * would still work on a reordered table; the first test is what ties a row's position to its enum
 * number.
 */
#include "vocab/ParamSources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using namespace sc::vocab;

TEST(ParamSourcesTest, RowsStandAtTheirSource) {
    std::set<std::wstring_view> words;
    int at = 0;
    for (const ParamSourceRow &row : kParamSources) {
        SCOPED_TRACE(std::wstring(row.word));
        EXPECT_EQ(static_cast<int>(row.source), at++);
        EXPECT_TRUE(words.insert(row.word).second);
        EXPECT_EQ(ParamSourceOf(row.word), row.source);
        EXPECT_EQ(std::wstring_view(ParamSourceWord(row.source)), row.word);
        EXPECT_TRUE(SourceIs(row.word, row.source));
        // A source names its item or takes a record, never both.
        EXPECT_NE(row.Has(kNamesItem), row.Has(kFromRecord));
    }
}

TEST(ParamSourcesTest, OtherWordsAreNoSource) {
    // "ControlItem" misses because the table spells the word with a double l, and the match is on
    // the exact text.
    for (std::wstring_view word : {L"", L"spaceitem", L"SpaceItem ", L"ControlItem", L"GetCurrentNode"}) {
        SCOPED_TRACE(std::wstring(word));
        EXPECT_EQ(ParamSourceOf(word), ParamSource::None);
        EXPECT_FALSE(SourceHas(word, ~0u));
        // ParamSourceOf gives None for these words, so a bare comparison would be true; SourceIs
        // turns None away first.
        EXPECT_FALSE(SourceIs(word, ParamSource::None));
    }
    EXPECT_STREQ(ParamSourceWord(ParamSource::None), L"");
    EXPECT_FALSE(SourceIs(L"SpaceItem", ParamSource::ExplorerItem));
}

// The sets the engine sorts by: a record's value for rows and variables, a named item otherwise.
TEST(ParamSourcesTest, TraitsHoldTheirSources) {
    const struct {
        std::uint32_t trait;
        std::set<std::wstring_view> words;
    } cases[] = {
        {kNamesItem, {L"SpaceItem", L"ExplorerItem"}},
        {kFromRecord, {L"ControllItem", L"VariableData"}},
    };
    for (const auto &c : cases) {
        // Whole sets are compared, so a word that lost the trait fails just as one that wrongly
        // gained it.
        std::set<std::wstring_view> found;
        for (const ParamSourceRow &row : kParamSources)
            if (SourceHas(row.word, c.trait))
                found.insert(row.word);
        EXPECT_EQ(found, c.words) << c.trait;
    }
}

} // namespace
