/*
 * Exercises the string, variant and GUID text calls through their public functions. The string
 * tests look at counted lengths and at reallocation from overlapping text, and the variant tests
 * follow who owns a string through copying, clearing and conversion. A table of conversions pairs
 * inputs with an expected value or error, and the last variant test covers the cases where source
 * and destination coincide or the source is a reference.
 */
#include "com/com.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Bstr, LengthsCountCharactersAndBytes) {
    BSTR s = SysAllocString(L"Stagecaster");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 11u);
    EXPECT_EQ(SysStringByteLen(s), 11u * sizeof(OLECHAR));
    EXPECT_STREQ(s, L"Stagecaster");
    SysFreeString(s);

    // Measuring up to the first null would give 1 here; passing the length makes the count 3.
    const OLECHAR embedded[] = {L'a', 0, L'b'};
    BSTR e = SysAllocStringLen(embedded, 3);
    EXPECT_EQ(SysStringLen(e), 3u) << "embedded nulls are counted";
    EXPECT_EQ(e[2], L'b');
    EXPECT_EQ(e[3], 0) << "always terminated";
    SysFreeString(e);

    BSTR empty = SysAllocString(L"");
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr); // a null string is a valid empty one

    BSTR zeros = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(zeros), 4u);
    EXPECT_EQ(zeros[0], 0);
    SysFreeString(zeros);
}

TEST(Bstr, ReallocationMayReadTheOldString) {
    BSTR s = SysAllocString(L"abcdef");
    // s + 2 points into the string being replaced, so the three characters "cde" must be taken
    // before the old storage goes.
    ASSERT_TRUE(SysReAllocStringLen(&s, s + 2, 3)); // from inside itself
    EXPECT_STREQ(s, L"cde");
    ASSERT_TRUE(SysReAllocString(&s, L"x"));
    EXPECT_EQ(SysStringLen(s), 1u);
    SysFreeString(s);
}

TEST(Variant, ClearAndCopyOwnTheirStrings) {
    VARIANT a, b;
    // Both must start as valid variants: VariantCopy clears its destination, and an uninitialized
    // tag could send a stray pointer to be freed.
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(L"owned");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_NE(b.bstrVal, a.bstrVal) << "a copy has its own string";
    EXPECT_STREQ(b.bstrVal, L"owned");
    // Clearing the source before b is read again shows that the copy does not lean on a's storage.
    VariantClear(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_STREQ(b.bstrVal, L"owned");
    VariantClear(&b);
    // A reference is not owned: clearing leaves the referenced string alone.
    BSTR keep = SysAllocString(L"mine");
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BYREF | VT_BSTR;
    r.pbstrVal = &keep;
    VariantClear(&r);
    EXPECT_STREQ(keep, L"mine");
    SysFreeString(keep);
}

namespace {
VARIANT Int(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT Real(double v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}
VARIANT Bool(bool v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}
// The new string's ownership passes to the caller with a plain bitwise return, so exactly one
// holder must clear it.
VARIANT Text(const wchar_t *s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(s);
    return x;
}
} // namespace

TEST(Variant, ChangeTypeConvertsOrRefuses) {
    // Each row owns its input until the loop clears it. Expectation columns that do not apply hold
    // 0 or null, and rows that expect an error are checked by hr alone.
    struct Case {
        const char *what;
        VARIANT in;
        VARTYPE to;
        HRESULT hr;
        double number;       // expected value for numeric targets
        const wchar_t *text; // expected text for VT_BSTR
    } cases[] = {
        {"I4 to I2", Int(-7), VT_I2, S_OK, -7, nullptr},
        {"I4 too big for I2", Int(40000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {"R8 2.5 rounds to even", Real(2.5), VT_I4, S_OK, 2, nullptr},
        {"R8 3.5 rounds to even", Real(3.5), VT_I4, S_OK, 4, nullptr},
        {"R8 -1.6", Real(-1.6), VT_I2, S_OK, -2, nullptr},
        {"bool true to I4", Bool(true), VT_I4, S_OK, -1, nullptr},
        {"I4 1 to bool", Int(1), VT_BOOL, S_OK, -1, nullptr},
        {"I4 0 to bool", Int(0), VT_BOOL, S_OK, 0, nullptr},
        {"text to I4", Text(L" 42 "), VT_I4, S_OK, 42, nullptr},
        {"text to R8", Text(L"-1.5e2"), VT_R8, S_OK, -150, nullptr},
        {"text true to bool", Text(L"True"), VT_BOOL, S_OK, -1, nullptr},
        {"garbage text", Text(L"12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"empty text", Text(L""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"I4 to text", Int(-12), VT_BSTR, S_OK, 0, L"-12"},
        {"R8 to text", Real(0.25), VT_BSTR, S_OK, 0, L"0.25"},
        {"bool to text", Bool(true), VT_BSTR, S_OK, 0, L"-1"},
        {"text to text", Text(L"same"), VT_BSTR, S_OK, 0, L"same"},
    };
    for (Case &c : cases) {
        VARIANT out;
        VariantInit(&out);
        HRESULT hr = VariantChangeType(&out, &c.in, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.what;
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(out.vt, c.to) << c.what;
            VARIANT r;
            VariantInit(&r);
            if (c.to == VT_BSTR) {
                EXPECT_STREQ(out.bstrVal, c.text) << c.what;
            } else {
                // Converting the result once more to VT_R8 lets one column check every numeric
                // target: VARIANT_TRUE from the row "I4 1 to bool" comes back as -1.
                ASSERT_EQ(VariantChangeType(&r, &out, 0, VT_R8), S_OK) << c.what;
                EXPECT_DOUBLE_EQ(r.dblVal, c.number) << c.what;
            }
        }
        VariantClear(&out);
        VariantClear(&c.in);
    }
}

TEST(Variant, ChangeTypeInPlaceAndThroughReferences) {
    VARIANT v = Text(L"17");
    // Source and destination are the same variant, so 17 has to be read out of the text before the
    // string is released.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK); // the old string is freed once
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 17);
    VARIANT_BOOL flag = VARIANT_TRUE;
    VARIANT ref;
    VariantInit(&ref);
    // The tag joins VT_BYREF with the type of the variable behind the pointer, and flag is read
    // during each call, so it must outlive both conversions below.
    ref.vt = VT_BYREF | VT_BOOL;
    ref.pboolVal = &flag;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, -1);
    VARIANT alpha;
    VariantInit(&alpha);
    ASSERT_EQ(VariantChangeType(&alpha, &ref, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_STREQ(alpha.bstrVal, L"True");
    VariantClear(&alpha);
}

TEST(Guid, TextRoundTripAndMalformedText) {
    const GUID control = {0xFC9ABC04, 0x7EDA, 0x477B, {0x9E, 0x88, 0x28, 0xBB, 0x24, 0x29, 0x04, 0x75}};
    EXPECT_EQ(sc::com::GuidToString(control), L"{FC9ABC04-7EDA-477B-9E88-28BB24290475}");
    CLSID back;
    ASSERT_EQ(CLSIDFromString(L"{fc9abc04-7eda-477b-9e88-28bb24290475}", &back), S_OK);
    EXPECT_EQ(back, control);
    // In turn: empty, no braces, one digit short, an underscore in place of a hyphen, and G, which
    // is not a hex digit.
    for (const wchar_t *bad :
         {L"", L"FC9ABC04-7EDA-477B-9E88-28BB24290475", L"{FC9ABC04-7EDA-477B-9E88-28BB2429047}",
          L"{FC9ABC04-7EDA-477B-9E88_28BB24290475}", L"{FC9ABC04-7EDA-477B-9E88-28BB2429047G}"})
        EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING);
    // 32 digits, 4 hyphens and 2 braces make 38 characters, and the terminator brings it to 39;
    // the returned count includes it.
    wchar_t buf[39];
    EXPECT_EQ(StringFromGUID2(control, buf, 39), 39);
    EXPECT_EQ(StringFromGUID2(control, buf, 38), 0);
}
