#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"
#include "CSR_RenderItem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using sc::vocab::ItemKind;
using sc::vocab::TextOfKind;

namespace {

struct KindCase {
    const wchar_t *word;
    ItemKind kind;
    bool owned; // kept as a copy of its own rather than the table's text
};

const KindCase kKindCases[] = {
    {L"Back", ItemKind::Back, false},  {L"Character", ItemKind::Character, false},
    {L"NPC", ItemKind::NPC, false},    {L"Object", ItemKind::Object, false},
    {L"", ItemKind::None, false},      {L"back", ItemKind::None, true},
    {L"Objects", ItemKind::None, true}, {L"Box with a long name", ItemKind::None, true},
};

// The word and kind a text must show for a case.
void ExpectCase(const RenderKindText &text, const KindCase &c) {
    EXPECT_EQ(text.Word(), c.word);
    EXPECT_EQ(text.Kind(), c.kind);
    EXPECT_EQ(text.empty(), c.word[0] == L'\0');
    EXPECT_EQ(text.OwnsWord(), c.owned);
    if (!c.owned) { // the very text of the table, not an equal copy
        EXPECT_EQ(&text.Word(), &TextOfKind(c.kind).Word());
    }
}

} // namespace

TEST(RenderKindText, SharesTheTableWordAndKeepsAnyOtherWordAsGiven) {
    for (const KindCase &c : kKindCases) {
        SCOPED_TRACE(testing::Message() << "word \"" << c.word << "\"");
        RenderKindText set;
        set = std::wstring(c.word);
        ExpectCase(set, c);
        ExpectCase(RenderKindText(sc::vocab::ItemKindText(c.word)), c);

        // Every other case assigned over this one, then copied and moved back: each step shows
        // the word last set (the sanitizer sees a copy freed twice or never).
        for (const KindCase &other : kKindCases) {
            RenderKindText text(c.word);
            text = other.word;
            ExpectCase(text, other);
            RenderKindText copy(text);
            ExpectCase(copy, other);
            copy = RenderKindText(c.word);
            ExpectCase(copy, c);
            ExpectCase(text, other);
            RenderKindText moved(std::move(copy));
            ExpectCase(moved, c);
            text = std::move(moved);
            ExpectCase(text, c);
            const RenderKindText &self = text;
            text = self;
            ExpectCase(text, c);
            text.clear();
            ExpectCase(text, kKindCases[4]);
        }
    }
}

TEST(RenderKindText, MapFormatWords) {
    EXPECT_STREQ(MapFormatWord(MapFormat::BspVer3), L"BSP_VER3");
    EXPECT_STREQ(MapFormatWord(MapFormat::NormalVer1), L"NORMAL_VER1");
    EXPECT_STREQ(MapFormatWord(MapFormat::None), L"");
}

TEST(RenderKindText, RecordsOfOneKindShareTheirWordAndOnlyTheBackHasAFormat) {
    CSR_CharacterRender render{nullptr, nullptr};
    auto mesh = [] {
        auto *m = new CSR_MeshData;
        m->Objects.push_back(std::make_unique<CSR_MeshObject>());
        return m;
    };
    CSR_RenderItem *a = render.SetItem(mesh(), 1, 1, L"Object", L"Box 1");
    CSR_RenderItem *b = render.SetItem(mesh(), 2, 2, L"Object", L"Box 2");
    CSR_RenderItem *back = render.SetItem(mesh(), 1, 1, L"Back", L"Stage");
    ASSERT_TRUE(a && b && back);
    EXPECT_EQ(&a->Kind.Word(), &b->Kind.Word());
    EXPECT_EQ(b->Kind.Word(), L"Object");
    EXPECT_EQ(b->Name, L"Box 2");
    EXPECT_EQ(a->Format, MapFormat::None);
    EXPECT_EQ(back->Format, MapFormat::NormalVer1);
    EXPECT_EQ(render.FindItem(2, L"Object"), b);
    EXPECT_EQ(render.FindFirstOfKind(L"Back"), back);
    render.SetItem(nullptr, 0, 1, L"Object", L"");
    render.SetItem(nullptr, 0, 2, L"Object", L"");
    render.SetItem(nullptr, 0, 1, L"Back", L"");
    EXPECT_TRUE(render.Items.IsEmpty());
}

// The renderer takes a kind word for the Back only when it is "Back" whole and in its case, as
// the kinds are matched everywhere else: a new record of it gets the mesh background and its
// textures come from the map folder; any other spelling makes no record and reads mesh textures.
TEST(RenderKindText, OnlyTheWordBackWholeAndInItsCaseIsTheBack) {
    const struct {
        const wchar_t *word;
        bool back;
    } cases[] = {{L"Back", true},   {L"back", false},  {L"BACK", false}, {L"Bac", false},
                 {L"", false},      {L"Backs", false}, {L" Back", false}, {L"bACK", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "word \"" << c.word << "\"");
        EXPECT_EQ(IsBackKind(c.word), c.back);
        CSR_CharacterRender render{nullptr, nullptr};
        auto *mesh = new CSR_MeshData;
        mesh->Objects.push_back(std::make_unique<CSR_MeshObject>());
        CSR_RenderItem *record = render.SetItem(mesh, 1, 1, c.word, L"Stage");
        EXPECT_EQ(record != nullptr, c.back);
        if (record) {
            EXPECT_EQ(record->Format, MapFormat::NormalVer1);
            EXPECT_TRUE(record->Kind.Is(ItemKind::Back));
            EXPECT_EQ(render.FindFirstOfKind(L"Back"), record);
            render.SetItem(nullptr, 0, 1, c.word, L"");
        } else {
            delete mesh;
        }
        EXPECT_TRUE(render.Items.IsEmpty());
        const std::wstring folder = render.ItemTextureFolder(c.word);
        EXPECT_EQ(folder.find(L"\\Map\\textures\\") != std::wstring::npos, c.back) << folder;
        EXPECT_EQ(folder.find(L"\\Mesh\\textures\\") != std::wstring::npos, !c.back) << folder;
    }
}
