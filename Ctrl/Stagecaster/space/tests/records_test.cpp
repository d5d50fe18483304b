/*
 * Checks the plain helpers and record types behind space items: XML escaping, item defaults, name
 * tag metrics and colours, and who frees species attributes and texture animations. Most cases
 * build records directly and compare results with fixed values, with no device or script loaded.
 * The ownership cases depend on scope, since an item's destructor does the releasing. Pixels per
 * inch is process-wide state, so the case that changes it also puts it back.
 */
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/NameTagFont.h"
#include "space/SpeciesInfo.h"
#include "events/TextureAnimationData.h"
#include "space/XmlEscape.h"
#include "d3dx/d3dx9.h"

#include "win/host.h"

#include <gtest/gtest.h>

TEST(XmlEscape, EscapesTheFiveCharactersAmpersandFirst) {
    // Were the ampersand replaced after the others, the one in &lt; would be escaped again, giving
    // &amp;lt;.
    EXPECT_EQ(XmlEscape(L"a<b & 'c'"), L"a&lt;b &amp; &apos;c&apos;");
    EXPECT_EQ(XmlEscape(L""), L"");
    // Text that already looks like an entity is escaped like any other.
    EXPECT_EQ(XmlEscape(L"\"x\">&amp;"), L"&quot;x&quot;&gt;&amp;amp;");
}

TEST(SpaceRecords, NewItemsHaveTheirDefaults) {
    CSS_CharacterItem c;
    CSS_BackItem b;
    for (CSS_ObjectItem *item : {static_cast<CSS_ObjectItem *>(&c), static_cast<CSS_ObjectItem *>(&b)}) {
        EXPECT_EQ(item->Show, 1);
        EXPECT_FLOAT_EQ(item->XSize, 100.0f);
        EXPECT_FLOAT_EQ(item->ZSize, 100.0f);
        EXPECT_EQ(item->SpaceItem, 1);
        EXPECT_EQ(item->KindCode, -1);
        EXPECT_EQ(item->InView, 1);
        EXPECT_EQ(item->PendingEventId, -1);
        EXPECT_EQ(item->PendingSubId, -1);
        EXPECT_EQ(item->PendingAnimationId, -1);
        EXPECT_EQ(item->NameTag.FontName, L"Arial");
        EXPECT_EQ(item->NameTag.XSize, 150);
    }
}

TEST(SpaceRecords, NameTagFontHeightAndAlignment) {
    // Points times pixels per inch over 72, cut toward zero and negated: 8 * 96 / 72 is 10.67,
    // giving -10.
    EXPECT_EQ(NameTagFontHeight(8, 96), -10);
    EXPECT_EQ(NameTagFontHeight(10, 96), -13);
    // Sizes from a script are held to +-kNameTagMaxPoints: no overflow, no screen-sized fonts.
    EXPECT_EQ(NameTagFontHeight(kNameTagMaxPoints, 96), -(kNameTagMaxPoints * 96 / 72));
    EXPECT_EQ(NameTagFontHeight(2147483647, 96), -(kNameTagMaxPoints * 96 / 72));
    // The lowest int is held to the negative limit before the arithmetic, so the result is
    // positive.
    EXPECT_EQ(NameTagFontHeight(-2147483647 - 1, 96), kNameTagMaxPoints * 96 / 72);
    EXPECT_EQ(NameTagFontHeight(-8, 96), 10);
    EXPECT_EQ(NameTagFontHeight(0, 96), 0);
    EXPECT_EQ(NameTagFormat(1), static_cast<DWORD>(DT_CENTER));
    EXPECT_EQ(NameTagFormat(2), static_cast<DWORD>(DT_RIGHT));
    EXPECT_EQ(NameTagFormat(5), static_cast<DWORD>(DT_LEFT));
    // Red and blue trade places, from 0x00BBGGRR to 0xAARRGGBB, and alpha becomes opaque.
    EXPECT_EQ(NameTagColor(0x00332211), static_cast<D3DCOLOR>(0xFF112233));
}

TEST(SpaceRecords, NameTagPointSizesUseTheScreensPixelsPerInch) {
    EXPECT_EQ(NameTagPixelsPerInch(), 96); // headless
    sc::win::SetScreenPixelsPerInch(120);
    EXPECT_EQ(NameTagPixelsPerInch(), 120);
    EXPECT_EQ(NameTagFontHeight(8, NameTagPixelsPerInch()), -13);
    // Later tests in the same process expect 96.
    sc::win::SetScreenPixelsPerInch(96);
}

TEST(SpaceRecords, TruncatingSpeciesAttributesKeepsTheFirstNMinusOne) {
    // A count n keeps n - 1 attributes; 6 exceeds the list and 0 sets no limit, so both leave all
    // five.
    struct Case {
        int n;
        int left;
    } cases[] = {{3, 2}, {1, 0}, {5, 4}, {6, 5}, {0, 5}};
    for (const Case &c : cases) {
        SpeciesInfo s;
        for (int i = 1; i <= 5; ++i) {
            auto *a = new SpeciesAttr;
            a->Id = i;
            s.Attributes.Add(a);
        }
        TruncateSpeciesAttrs(&s, c.n);
        EXPECT_EQ(s.Attributes.GetSize(), c.left) << c.n;
        DestroySpeciesInfo(&s);
    }
}

TEST(SpaceRecords, ItemFreesASharedTextureAnimationOnly) {
    auto *shared = new TextureAnimationData;
    shared->Shared = 1;
    TextureAnimationData owned; // belongs to an action: the item must leave it alone
    owned.References = 2;       // the action's and the item's that shows it
    {
        // Both items are destroyed at the end of this block, dropping one reference from owned: 2
        // becomes 1.
        CSS_ObjectItem a, b;
        a.TextureAnimation = shared;
        b.TextureAnimation = &owned;
    }
    EXPECT_EQ(owned.Shared, 0); // still alive and untouched (ASan checks the shared one was freed)
    EXPECT_EQ(owned.References, 1);
}

TEST(SpaceRecords, ObjectFunctionHasTwoParentLists) {
    ObjectFunctionAttr f;
    ASSERT_NE(f.ParentList(0), nullptr);
    ASSERT_NE(f.ParentList(1), nullptr);
    EXPECT_EQ(f.ParentList(2), nullptr);
    EXPECT_FLOAT_EQ(f.GunShot, -1.0f);
    EXPECT_EQ(ParentAttr{}.AttrID, 1);
}
