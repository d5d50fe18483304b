// The shared "when present" attribute readers: a present attribute is read and converted, an
// absent one leaves the field as it was, and each says which happened.
#include "xml/xmlattributes.h"
#include "xml/xmlcursor.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

TEST(XmlAttributes, ReadOnlyWhatThePositionedElementHas) {
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor
                  .Load(L"<s><a n='12' f='2.5' t='true' x='abc' e='' w='True' q='&amp;lt;'/>"
                        L"<a n='-3.9'/></s>")
                  .status,
              sc::XmlLoadResult::Parsed);
    ASSERT_NE(cursor.SelectElements(L"a"), nullptr);

    int n = 99;
    EXPECT_TRUE(sc::ReadIntAttribute(cursor, L"n", n));
    EXPECT_EQ(n, 12);
    n = 99;
    EXPECT_TRUE(sc::ReadIntAttribute(cursor, L"x", n)); // a non-number reads as 0
    EXPECT_EQ(n, 0);
    n = 99;
    EXPECT_FALSE(sc::ReadIntAttribute(cursor, L"absent", n));
    EXPECT_EQ(n, 99);

    float f = -1.0f;
    EXPECT_TRUE(sc::ReadFloatAttribute(cursor, L"f", f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    f = -1.0f;
    EXPECT_FALSE(sc::ReadFloatAttribute(cursor, L"absent", f));
    EXPECT_FLOAT_EQ(f, -1.0f);

    std::wstring text = L"kept";
    EXPECT_TRUE(sc::ReadTextAttribute(cursor, L"q", text)); // decoded once: "&lt;"
    EXPECT_EQ(text, L"&lt;");
    EXPECT_TRUE(sc::ReadTextAttribute(cursor, L"e", text)); // present and empty
    EXPECT_EQ(text, L"");
    text = L"kept";
    EXPECT_FALSE(sc::ReadTextAttribute(cursor, L"absent", text));
    EXPECT_EQ(text, L"kept");

    struct TruthCase {
        const wchar_t *name;
        bool present;
        int value; // what an int field holds after the read (7 when left alone)
    };
    const TruthCase truths[] = {{L"t", true, 1}, {L"w", true, 0}, {L"e", true, 0}, {L"absent", false, 7}};
    for (const TruthCase &c : truths) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        int field = 7;
        EXPECT_EQ(sc::ReadTruthAttribute(cursor, sc::XmlName(c.name, size_t(-1)), field), c.present);
        EXPECT_EQ(field, c.value);
        bool flag = c.value == 0; // the opposite of what a read stores
        if (sc::ReadTruthAttribute(cursor, sc::XmlName(c.name, size_t(-1)), flag)) {
            EXPECT_EQ(flag, c.value == 1);
        }
    }

    // The next element: its own attributes only; an integer reads the leading digits.
    ASSERT_TRUE(cursor.MoveNext());
    n = 99;
    EXPECT_TRUE(sc::ReadIntAttribute(cursor, L"n", n));
    EXPECT_EQ(n, -3);
    f = -1.0f;
    EXPECT_FALSE(sc::ReadFloatAttribute(cursor, L"f", f));
    EXPECT_FLOAT_EQ(f, -1.0f);
}

// Values read in place end at their closing quote: a number stops there and a truth value is
// compared by its length, so each reads as it does copied.
TEST(XmlAttributes, ValuesReadInPlaceReadAsCopied) {
    const std::wstring text = L"<s><a t='true' u='truer' v='tru' n='42' f='-1.25' x='12abc' e=''/></s>";
    for (const sc::XmlValues values : {sc::XmlValues::Copied, sc::XmlValues::InText}) {
        SCOPED_TRACE(values == sc::XmlValues::InText ? "in place" : "copied");
        sc::XmlCursor cursor;
        ASSERT_EQ(cursor.Load(text, values).status, sc::XmlLoadResult::Parsed);
        ASSERT_NE(cursor.SelectElements(L"a"), nullptr);
        size_t length = 0;
        const wchar_t *t = cursor.AttributeText(L"t", &length);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(t >= text.data() && t < text.data() + text.size(), values == sc::XmlValues::InText);
        const struct {
            const wchar_t *name;
            int truth;
        } truths[] = {{L"t", 1}, {L"u", 0}, {L"v", 0}, {L"e", 0}};
        for (const auto &c : truths) {
            int field = 7;
            EXPECT_TRUE(sc::ReadTruthAttribute(cursor, sc::XmlName(c.name, size_t(-1)), field));
            EXPECT_EQ(field, c.truth) << std::string(c.name, c.name + std::wcslen(c.name));
        }
        int n = 0;
        EXPECT_TRUE(sc::ReadIntAttribute(cursor, L"n", n));
        EXPECT_EQ(n, 42);
        EXPECT_TRUE(sc::ReadIntAttribute(cursor, L"x", n));
        EXPECT_EQ(n, 12);
        EXPECT_TRUE(sc::ReadIntAttribute(cursor, L"e", n));
        EXPECT_EQ(n, 0);
        float f = 0.0f;
        EXPECT_TRUE(sc::ReadFloatAttribute(cursor, L"f", f));
        EXPECT_FLOAT_EQ(f, -1.25f);
        std::wstring s;
        EXPECT_TRUE(sc::ReadTextAttribute(cursor, L"u", s));
        EXPECT_EQ(s, L"truer");
        EXPECT_EQ(cursor.Attribute(L"x"), L"12abc");
        EXPECT_STREQ(cursor.AttributeValue(L"x"), "12abc");
    }
}

} // namespace
