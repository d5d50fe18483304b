// The written script's length: the exact count, the bound kept as the space changes, and the
// refusal of scripts after which the space would write more than it may read back.
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/SpaceVariable.h"
#include "space/SpeciesInfo.h"
#include "space/XmlReader.h"
#include "space_testing/SpaceTestAccess.h"
#include "win/host.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

const wchar_t kBack[] = L"<SpaceInfo><Resource StyleAlias='S'><Back Id='1' Alias='stage'/></Resource></SpaceInfo>";

// Each record kind with every number at its widest and texts that are written escaped.
const std::vector<std::pair<const char *, std::wstring>> &WidestRecords() {
    static const std::vector<std::pair<const char *, std::wstring>> records = {
        {"the Resource, an App attribute and the full screen",
         LR"(<SpaceInfo><Resource StyleAlias='S' RenderMethod='character' SpaceWidth='-2147483648' SpaceHeight='-2147483648'>
<AppCluster Alias='Stagecaster App'><Attr Id='-2147483648' Alias='&apos;&apos;' InitValue='-2147483648' MinValue='-2147483648' MaxValue='-2147483648'/></AppCluster>
<FullScreen XSize='-2147483648' YSize='-2147483648' ColorBit='-2147483648'/></Resource></SpaceInfo>)"},
        {"the Back",
         LR"(<SpaceInfo><Resource><Back Id='-2147483648' MapType='&apos;' Species='&apos;' Alias='&apos;' FileUrl='&apos;' XPosition='-3.4e38' YPosition='-3.4e38' ZPosition='-3.4e38' XRotate='-3.4e38' YRotate='-3.4e38' ZRotate='-3.4e38' Show='false'/></Resource></SpaceInfo>)"},
        {"a Character species and a Character with an attribute",
         LR"(<SpaceInfo><Resource><CharacterCluster><CharacterSpecies Alias='&apos;' SensorRadius='-3.4e38'><AliasTagInfo FontName='&apos;' FontSize='-2147483648' FontBold='false' Show='false' Align='-2147483648' FontColor='-2147483648' YPosition='-2147483648' XPosition='-2147483648' YSize='-2147483648' XSize='-2147483648'/><Attr Id='-2147483647' Alias='&apos;' InitValue='-2147483648' MinValue='-2147483648' MaxValue='-2147483648'/></CharacterSpecies>
<Character Id='-2147483648' Species='&apos;' Alias='&apos;' SpaceItem='false' FileUrl='&apos;' XPosition='-3.4e38' YPosition='-3.4e38' ZPosition='-3.4e38' OrgXPosition='-3.4e38' OrgYPosition='-3.4e38' OrgZPosition='-3.4e38' XSize='-3.4e38' YSize='-3.4e38' ZSize='-3.4e38' XRotate='-3.4e38' YRotate='-3.4e38' ZRotate='-3.4e38' Show='false'><Attr Id='-2147483646' Value='-2147483648'/></Character></CharacterCluster></Resource></SpaceInfo>)"},
        {"an Object species with its function and parent",
         LR"(<SpaceInfo><Resource><ObjectCluster><ObjectSpecies Alias='&apos;&apos;' SensorRadius='-3.4e38'><Attr Id='-2147483645' Alias='&apos;' InitValue='-2147483648' MinValue='-2147483648' MaxValue='-2147483648'/></ObjectSpecies>
<ObjectFunctionAttr Species='&apos;&apos;' Type='-2147483648' GunShot='-3.4e38' AccuracyType='-2147483648' AccuracyParam='-3.4e38' BuckType='-2147483648' BuckParam='-3.4e38' ChangeValue='-2147483648' MultiPlayer='false'><ParentAttr Type='-2147483648' Species='&apos;' AttrID='-2147483648'/></ObjectFunctionAttr></ObjectCluster></Resource></SpaceInfo>)"},
        {"an Object",
         LR"(<SpaceInfo><Resource><ObjectCluster><Object Id='-2147483647' Species='&apos;&apos;' Alias='&apos;' FileUrl='&apos;' XPosition='-3.4e38' YPosition='-3.4e38' ZPosition='-3.4e38' OrgXPosition='-3.4e38' OrgYPosition='-3.4e38' OrgZPosition='-3.4e38' XSize='-3.4e38' YSize='-3.4e38' ZSize='-3.4e38' XRotate='-3.4e38' YRotate='-3.4e38' ZRotate='-3.4e38'/></ObjectCluster></Resource></SpaceInfo>)"},
        {"a dialog with a control and its skin map",
         LR"(<SpaceInfo><Resource><Dialog Id='-2147483648' Alias='&apos;' XPosition='-2147483648' YPosition='-2147483648' XSize='-2147483648' YSize='-2147483648' Show='false' ColorR='-2147483648' ColorG='-2147483648' ColorB='-2147483648' Alpha='-2147483648' Caption='&apos;'><Ctrl Id='255' Style='radiobutton' Alias='&apos;' XPosition='-2147483648' YPosition='-2147483648' XSize='-2147483648' YSize='-2147483648' Show='false'><Attr Texture='&apos;' Enable='false' Checked='false' Min='-2147483648' Max='-2147483648' Border='-2147483648' ScrollBarWidth='-2147483648' TextColor='-2147483648' CaretColor='-2147483648' SelectedTextColor='-2147483648' SelectedBackColor='-2147483648' Space='-2147483648' FontName='&apos;' FontSize='-2147483648' Bold='false' MultiLine='false' MultiSelect='false' VScroll='false' AutoVScroll='false' Align='-2147483648' LeftScroll='false'><SkinMap Id='-2147483648' UseFlag='false' Top='-2147483648' Left='-2147483648' Bottom='-2147483648' Right='-2147483648'/></Attr></Ctrl></Dialog></Resource></SpaceInfo>)"},
        {"an event definition with a condition and an action",
         LR"(<SpaceInfo><ResourceEvent><Event Id='-2147483648' SubId='2147483647' SourceStyle='&apos;' SourceId='-2147483648' ParentId='-2147483648' Flag='&apos;' MainParam='&apos;' SubParam='&apos;' StartTime='-2147483648' LinkEvent='-2147483648' Radius='-3.4e38'>
<Condition Flag='1' SourceAttr='&apos;' SourceAttrID='-2147483648' SourceFlag='&apos;' SourceValue='-2147483648' TargetAttr='&apos;' TargetAttrID='-2147483648' TargetFlag='&apos;' TargetValue='-2147483648'/>
<Animation Method='&apos;' TargetStyle='&apos;' TargetId='-2147483648' ParentId='-2147483648' AnimationId='-2147483648' ParamType='&apos;' ParamSource='&apos;' MainParam='&apos;' SubParam='&apos;' BoneAniParam='&apos;' CharacterAniUrl='&apos;' ObjectAniUrl='&apos;' TransformX='-3.4e38' TransformY='-3.4e38' TransformZ='-3.4e38' AttrID='-2147483648' AttrValue='-2147483648' MediaUrl='&apos;' ParticleUrl='&apos;' TextureUrl='&apos;' VariableId='-2147483648' TargetType='&apos;' SelectType='true' SkinLeft='-2147483648' SkinTop='-2147483648' SkinRight='-2147483648' SkinBottom='-2147483648'/></Event></ResourceEvent></SpaceInfo>)"},
        {"the mini view",
         LR"(<SpaceInfo><MiniMeInfo Show='false' XPosition='-3.4e38' YPosition='-3.4e38' ZPosition='-3.4e38' XSize='-3.4e38' YSize='-3.4e38' ZSize='-3.4e38'/></SpaceInfo>)"},
        {"a variable",
         LR"(<SpaceInfo><VariableCluster><Variable Id='2147483646' Alias='&apos;' SourceId='-2147483648' ParentId='-2147483648' TargetType='&apos;' Species='&apos;' AniUrl='&apos;'/></VariableCluster></SpaceInfo>)"},
    };
    return records;
}

std::wstring Objects(int first, int last, const std::wstring &species = L"", const std::wstring &alias = L"") {
    std::wstring out;
    for (int id = first; id <= last; ++id)
        out += L"<Object Id='" + std::to_wstring(id) + L"' Species='" + species + L"' Alias='" + alias + L"'/>";
    return out;
}

std::wstring Attributes(int first, int last) {
    std::wstring out;
    for (int id = first; id <= last; ++id)
        out += L"<Attr Id='" + std::to_wstring(id) + L"' Alias='a' InitValue='0' MinValue='0' MaxValue='9'/>";
    return out;
}

// A text of n copies of a piece.
std::wstring Repeated(const std::wstring &piece, size_t n) {
    std::wstring out;
    for (size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

std::wstring InSpace(const std::wstring &body) {
    return L"<SpaceInfo><Resource>" + body + L"</Resource></SpaceInfo>";
}

std::wstring InObjects(const std::wstring &body) {
    return InSpace(L"<ObjectCluster>" + body + L"</ObjectCluster>");
}

struct LengthFixture : ::testing::Test {
    void SetUp() override { sc::win::TakeMessageBoxes(); }
    void TearDown() override { sc::win::TakeMessageBoxes(); }

    CSS_Space space{nullptr, nullptr};
    short load = -1;
    std::wstring Apply(CSS_Space &target, const std::wstring &text) {
        load = -1;
        return CSS_Space::ApplySpaceXml(&load, &target, text);
    }
    std::wstring Apply(const std::wstring &text) { return Apply(space, text); }
    static std::wstring Written(CSS_Space &target) {
        return std::wstring(CSS_Space::WriteSpaceScript(&target));
    }
    // The whole space as play mode keeps it: what a refusal must leave as it was.
    static std::wstring Whole(CSS_Space &target) {
        std::wstring out;
        CSS_Space::SnapshotSpaceScript(&target, out);
        return out;
    }
    static size_t Growth(CSS_Space &target, const std::wstring &text) {
        XmlReader reader;
        std::wstring message;
        reader.Load(text, message);
        return target.DocumentGrowth(reader);
    }
};

// The count is the length of the script the space writes, with or without a Back, and does not
// change the space.
TEST_F(LengthFixture, TheCountIsTheLengthOfTheWrite) {
    struct Case {
        const char *name;
        std::vector<std::wstring> scripts;
    };
    const std::vector<Case> cases = {
        {"a Back only", {kBack}},
        {"every record kind at its widest", [] {
             std::vector<std::wstring> scripts = {kBack};
             for (const auto &record : WidestRecords())
                 scripts.push_back(record.second);
             return scripts;
         }()},
        {"items of a species with attributes",
         {kBack, InObjects(L"<ObjectSpecies Alias='duck'>" + Attributes(1, 30) + L"</ObjectSpecies>" +
                           Objects(1, 50, L"duck", L"d &amp; e"))}},
        {"no Back: nothing is written, the count is what a Back would bring with it",
         {InObjects(Objects(1, 3))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSS_Space target(nullptr, nullptr);
        for (const std::wstring &script : c.scripts)
            Apply(target, script);
        const std::wstring whole = Whole(target);
        const size_t count = CSS_Space::CountSpaceScript(&target);
        EXPECT_EQ(Whole(target), whole);
        if (target.BackItems.IsEmpty()) {
            EXPECT_EQ(Written(target), L"");
            EXPECT_GT(count, 0u);
            Apply(target, kBack);
            EXPECT_GT(CSS_Space::CountSpaceScript(&target), count);
        } else {
            EXPECT_EQ(count, Written(target).size());
        }
    }
}

// The room the script is written into is made about as large as the text at once: not twice the
// text (grown by doubling), and not sized for records the space does not write (the start-up
// definitions read back, which the writer makes again with their items). Writing again keeps it.
TEST_F(LengthFixture, TheRoomIsSizedToTheScript) {
    struct Case {
        const char *name;
        std::wstring script;
    };
    const std::vector<Case> cases = {
        {"a Back only", kBack},
        {"items of a species with attributes",
         InObjects(L"<ObjectSpecies Alias='duck'>" + Attributes(1, 6) + L"</ObjectSpecies>" +
                   Objects(1, 3000, L"duck", L"a duck &amp; its name"))},
        {"items without attributes, with long texts",
         InObjects(Objects(1, 2000, Repeated(L"s", 200), Repeated(L"a", 300)))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSS_Space first(nullptr, nullptr);
        Apply(first, kBack);
        Apply(first, c.script);
        const std::wstring text = Written(first);
        // The same space read from its written script holds a start-up definition per item.
        CSS_Space read(nullptr, nullptr);
        Apply(read, text);
        ASSERT_GE(read.Events.GetSize(), first.ObjectItems.GetSize());
        EXPECT_EQ(Written(read), text);
        for (CSS_Space *target : {&first, &read}) {
            const size_t room = target->WrittenScriptRoom().Room();
            EXPECT_GE(room, text.size());
            EXPECT_LE(room, text.size() + text.size() / 4 + 8192) << "room " << room;
            EXPECT_EQ(Written(*target), text);
            EXPECT_EQ(target->WrittenScriptRoom().Room(), room);
        }
    }
}

// What reading a document adds to the written script is never more than DocumentGrowth says,
// whatever the record kind, the width of its numbers or the escaping of its texts, including
// the copies of species attributes the items take.
TEST_F(LengthFixture, TheGrowthOfADocumentIsBounded) {
    struct Case {
        const char *name;
        std::wstring before; // read first, after a Back unless the document brings the Back
        std::wstring document;
    };
    const std::wstring species = L"<ObjectSpecies Alias='duck'>" + Attributes(1, 40) + L"</ObjectSpecies>";
    std::vector<Case> cases;
    for (const auto &[name, record] : WidestRecords()) {
        cases.push_back({name, L"", record});
        cases.push_back({name, record, record}); // over itself
    }
    cases.insert(cases.end(), {
        {"items taking many species attributes", InObjects(species), InObjects(Objects(1, 20, L"duck"))},
        {"items whose species appears with them", kBack, InObjects(species + Objects(1, 20, L"duck"))},
        {"attributes added to the species of held items", InObjects(species + Objects(1, 20, L"duck")),
         InObjects(L"<ObjectSpecies Alias='duck'>" + Attributes(41, 60) + L"</ObjectSpecies>")},
        {"held items changing to a larger species",
         InObjects(species + L"<ObjectSpecies Alias='small'/>" + Objects(1, 20, L"small")),
         InObjects(L"<ObjectSpecies Alias='duck'/>" + Objects(1, 20, L"duck"))},
        {"long texts needing escapes", kBack, InObjects(Objects(1, 3, L"", Repeated(L"&apos;", 500)))},
        {"elements the readers do not know", kBack, L"<SpaceInfo><Unknown A='1'><B/></Unknown></SpaceInfo>"},
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSS_Space target(nullptr, nullptr);
        if (c.document.find(L"<Back ") == std::wstring::npos)
            Apply(target, kBack);
        if (!c.before.empty())
            Apply(target, c.before);
        const size_t before = CSS_Space::CountSpaceScript(&target);
        const size_t bound = Growth(target, c.document);
        Apply(target, c.document);
        ASSERT_EQ(load, 1);
        const size_t after = CSS_Space::CountSpaceScript(&target);
        EXPECT_LE(after, before + bound) << after - before << " > " << bound;
    }
}

// Numbers that actions change and species attributes items have not taken yet lengthen the
// script without a document: the drift covers them.
TEST_F(LengthFixture, TheDriftCoversWhatActionsMayChange) {
    Apply(kBack);
    Apply(InObjects(L"<ObjectSpecies Alias='duck'>" + Attributes(1, 10) + L"</ObjectSpecies>" + Objects(1, 5, L"duck")));
    // Items read later take their species attributes only when they are loaded.
    Apply(InObjects(Objects(6, 9, L"duck")));
    Apply(InSpace(L"<Dialog Id='1' Alias='d'><Ctrl Id='2' Style='button' Alias='c'><Attr Texture=''/></Ctrl></Dialog>"));
    const size_t exact = CSS_Space::CountSpaceScript(&space);
    const size_t drift = space.ScriptDrift();
    const float widest = -3.4e38f;
    for (CPtrArray *list : {&space.CharacterItems, &space.NpcItems, &space.ObjectItems})
        for (INT_PTR i = 0; i < list->GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(list->GetAt(i));
            for (float *f : {&item->XPosition, &item->YPosition, &item->ZPosition, &item->OrgXPosition,
                             &item->OrgYPosition, &item->OrgZPosition, &item->XSize, &item->YSize, &item->ZSize,
                             &item->XRotate, &item->YRotate, &item->ZRotate})
                *f = widest;
            item->Show = 0;
            space.ApplySpeciesToItem(2, item);
            for (INT_PTR a = 0; a < item->Attributes.GetSize(); ++a)
                static_cast<ItemAttribute *>(item->Attributes[a])->Value = INT_MIN;
        }
    SetMiniMePlacement(space, {widest, widest, widest}, {widest, widest, widest});
    SetMiniMeShow(space, false);
    EXPECT_LE(CSS_Space::CountSpaceScript(&space), exact + drift);
    EXPECT_GT(CSS_Space::CountSpaceScript(&space), exact);
}

// Scripts after which the space would write more than it may read back are refused with a
// message box and load 0, and the space stays exactly as it was; the others are taken, and the
// space then writes at most the limit. What a script would make the space write is found by
// reading it into a copy of the space without a limit.
TEST_F(LengthFixture, ScriptsThatWouldMakeTheWrittenScriptTooLongAreRefused) {
    const size_t limit = 60000;
    SetWrittenScriptLimit(space, limit);
    struct Step {
        const char *name;
        std::wstring script;
        bool taken;
    };
    const std::wstring species = L"<ObjectSpecies Alias='duck'>" + Attributes(1, 30) + L"</ObjectSpecies>";
    const std::vector<Step> steps = {
        {"a Back and a species of 30 attributes", InSpace(L"<Back Id='1' Alias='stage'/><ObjectCluster>" +
                                                          species + L"</ObjectCluster>"),
         true},
        {"20 items of the species, each writing its own attributes", InObjects(species + Objects(1, 20, L"duck")),
         true},
        {"20 more", InObjects(species + Objects(21, 40, L"duck")), false},
        {"a text longer than what is left", InObjects(Objects(41, 41, L"", std::wstring(30000, L'x'))), false},
        {"a few texts that need escaping", InObjects(Objects(41, 41, L"", Repeated(L"&amp;", 6000))), false},
        {"more attributes for the species the held items take", InObjects(L"<ObjectSpecies Alias='duck'>" +
                                                                          Attributes(31, 90) + L"</ObjectSpecies>"),
         false},
        {"a few items that fit", InObjects(species + Objects(41, 43, L"duck")), true},
        {"variables", L"<SpaceInfo><VariableCluster><Variable Id='1' Alias='v' AniUrl='" + std::wstring(100, L'u') +
                          L"'/></VariableCluster></SpaceInfo>",
         true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const std::wstring whole = Whole(space), written = Written(space);
        // The oracle: the same script read into a copy of the space that has no limit.
        CSS_Space copy(nullptr, nullptr);
        CSS_Space::RestoreSpaceXml(&copy, whole);
        ASSERT_EQ(Whole(copy), whole);
        Apply(copy, step.script);
        const size_t wouldWrite = CSS_Space::CountSpaceScript(&copy);
        ASSERT_EQ(wouldWrite <= limit, step.taken) << wouldWrite;

        const std::wstring answer = Apply(step.script);
        const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
        if (step.taken) {
            EXPECT_EQ(answer, L"SUCCESS!");
            EXPECT_EQ(load, 1);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(Written(space).size(), wouldWrite);
        } else {
            const std::wstring figures =
                std::to_wstring(wouldWrite) + L" characters written, at most " + std::to_wstring(limit);
            EXPECT_EQ(answer, L"SCRIPT TOO LARGE! (" + figures + L")");
            EXPECT_EQ(load, 0);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, L"The space script is not loaded: the space would write a longer script "
                                     L"than it may read (" +
                                         figures + L").");
            EXPECT_EQ(Whole(space), whole);
            EXPECT_EQ(Written(space), written);
        }
        EXPECT_LE(CSS_Space::CountSpaceScript(&space), limit);
    }
}

// A space that writes exactly the limit is taken, written, and read back into a new space with
// the same limit (as the editor opens a saved space: a fragment onto an empty space), which
// writes the same text; one character more is refused there and leaves that space empty.
TEST_F(LengthFixture, ASpaceWritingTheLimitIsTakenWrittenAndReadBack) {
    const std::wstring base = InSpace(L"<Back Id='1' Alias='stage'/><ObjectCluster><ObjectSpecies Alias='duck'>" +
                                      Attributes(1, 20) + L"</ObjectSpecies>" + Objects(1, 10, L"duck") +
                                      L"</ObjectCluster>");
    Apply(base);
    const size_t length = CSS_Space::CountSpaceScript(&space);
    const size_t limit = length + 5000;
    const std::wstring fits = InObjects(Objects(11, 11, L"", L"a"));
    Apply(fits);
    const size_t withItem = CSS_Space::CountSpaceScript(&space);
    struct Case {
        const char *name;
        size_t alias; // the last item's alias length
        bool taken;
    };
    for (const Case &c : {Case{"exactly the limit", limit - withItem + 1, true},
                          Case{"one character more", limit - withItem + 2, false}}) {
        SCOPED_TRACE(c.name);
        CSS_Space first(nullptr, nullptr);
        SetWrittenScriptLimit(first, limit);
        Apply(first, base);
        Apply(first, InObjects(Objects(11, 11, L"", std::wstring(c.alias, L'a'))));
        ASSERT_EQ(load, c.taken ? 1 : 0);
        if (!c.taken) {
            EXPECT_EQ(CSS_Space::CountSpaceScript(&first), length);
            continue;
        }
        const std::wstring written = Written(first);
        ASSERT_EQ(written.size(), limit);
        CSS_Space second(nullptr, nullptr);
        SetWrittenScriptLimit(second, limit);
        EXPECT_EQ(Apply(second, written), L"SUCCESS!");
        EXPECT_EQ(load, 1);
        EXPECT_EQ(Written(second), written);
        // The same text read where the limit is one character lower, through the replacement
        // entry: refused after it is read, and the space is as it was, empty.
        CSS_Space third(nullptr, nullptr), empty(nullptr, nullptr);
        SetWrittenScriptLimit(third, limit - 1);
        std::wstring again = written;
        EXPECT_TRUE(CSS_Space::ReplaceSpaceXml(&third, std::move(again), [] {}));
        EXPECT_EQ(sc::win::TakeMessageBoxes().size(), 1u);
        EXPECT_EQ(Whole(third), Whole(empty));
    }
}

} // namespace
