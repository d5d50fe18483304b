#include "com/dispatch.h"

#include <gtest/gtest.h>

namespace {

// An object whose methods cover the argument and result kinds of the engine's interface.
struct Target {
    std::wstring lastText;
    const wchar_t *lastPointer = nullptr;
    int calls = 0;
    BSTR SetView(const wchar_t *text, VARIANT_BOOL *isLoad) {
        lastPointer = text;
        lastText = text;
        if (isLoad)
            *isLoad = 1;
        return SysAllocString((L"got " + lastText).c_str());
    }
    void EnableEvent(VARIANT_BOOL on) { calls += on ? 10 : 1; }
    void Move(short x, short y) { calls = x * 100 + y; }
    BSTR Script() { return SysAllocString(L"<SpaceInfo/>"); }
    long Sum(long a, double b) { return a + static_cast<long>(b); }
};

sc::com::DispatchTable MakeTable() {
    sc::com::DispatchTable t;
    t.Add(1, L"SetView", &Target::SetView);
    t.Add(6, L"EnableEvent", &Target::EnableEvent);
    t.Add(2, L"Move", &Target::Move);
    t.Add(5, L"GetSpaceScript", &Target::Script);
    t.Add(9, L"Sum", &Target::Sum);
    return t;
}

} // namespace

TEST(Dispatch, TypedArgumentsAndResults) {
    Target target;
    auto table = MakeTable();
    VARIANT_BOOL load = 0;
    sc::com::ArgList args(std::wstring(L"<SpaceInfo/>"), &load);
    VARIANT result;
    ASSERT_EQ(table.Invoke(&target, 1, DISPATCH_METHOD, args.Params(), &result, nullptr), S_OK);
    EXPECT_EQ(target.lastText, L"<SpaceInfo/>");
    EXPECT_EQ(load, 1) << "the flag behind the pointer is written as 1, not VARIANT_TRUE";
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_STREQ(result.bstrVal, L"got <SpaceInfo/>");
    VariantClear(&result);

    // Arguments are converted to the parameter types: an int for a short, a bool for a flag.
    sc::com::ArgList move(3, 4);
    ASSERT_EQ(table.Invoke(&target, 2, DISPATCH_METHOD, move.Params(), nullptr, nullptr), S_OK);
    EXPECT_EQ(target.calls, 304) << "arguments keep their order";
    sc::com::ArgList flag(true);
    ASSERT_EQ(table.Invoke(&target, 6, DISPATCH_METHOD, flag.Params(), nullptr, nullptr), S_OK);
    EXPECT_EQ(target.calls, 314);
    sc::com::ArgList sum(std::wstring(L"40"), 2.4);
    ASSERT_EQ(table.Invoke(&target, 9, DISPATCH_METHOD, sum.Params(), &result, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    // A string result nobody takes is freed, not leaked (the sanitizer run checks).
    sc::com::ArgList none;
    EXPECT_EQ(table.Invoke(&target, 5, DISPATCH_METHOD, none.Params(), nullptr, nullptr), S_OK);
}

// A caller gives its arguments back once the call has returned: the list is empty after, the
// variable a reference named keeps what the call wrote, and a call made with the emptied list
// sees no arguments.
TEST(Dispatch, ClearedArgumentsAreGone) {
    Target target;
    auto table = MakeTable();
    VARIANT_BOOL load = 0;
    sc::com::ArgList args(sc::com::HandedBstr{SysAllocString(L"<SpaceInfo/>")}, &load);
    ASSERT_EQ(args.Params()->cArgs, 2u);
    ASSERT_EQ(table.Invoke(&target, 1, DISPATCH_METHOD, args.Params(), nullptr, nullptr), S_OK);
    args.Clear();
    EXPECT_EQ(args.Params()->cArgs, 0u);
    EXPECT_EQ(args.Params()->rgvarg, nullptr);
    EXPECT_EQ(load, 1);
    EXPECT_EQ(target.lastText, L"<SpaceInfo/>");
    EXPECT_EQ(table.Invoke(&target, 1, DISPATCH_METHOD, args.Params(), nullptr, nullptr), DISP_E_BADPARAMCOUNT);
    args.Clear(); // a second time frees nothing twice (the sanitizer run checks)
}

// A string argument is read where the caller keeps it (a whole space script is not copied on
// its way in); any other type is converted first.
TEST(Dispatch, StringArgumentsAreReadInPlace) {
    Target target;
    auto table = MakeTable();
    BSTR text = SysAllocString(L"<SpaceInfo/>");
    VARIANT byValue, byRef, number;
    VariantInit(&byValue);
    byValue.vt = VT_BSTR;
    byValue.bstrVal = text;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_BSTR;
    byRef.pbstrVal = &text;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 42;
    struct Case {
        const char *name;
        const VARIANT &argument;
        bool inPlace;
        const wchar_t *text;
    };
    const Case cases[] = {
        {"a string", byValue, true, L"<SpaceInfo/>"},
        {"a reference to a string", byRef, true, L"<SpaceInfo/>"},
        {"a number", number, false, L"42"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT_BOOL load = 0;
        sc::com::ArgList args(c.argument, &load);
        VARIANT result;
        ASSERT_EQ(table.Invoke(&target, 1, DISPATCH_METHOD, args.Params(), &result, nullptr), S_OK);
        VariantClear(&result);
        EXPECT_EQ(target.lastText, c.text);
        // ArgList holds its own copy of the variant; a string in it is the copy's.
        const VARIANT *given = sc::com::ArgAt(args.Params(), 0);
        const wchar_t *held = given->vt == VT_BSTR                ? given->bstrVal
                              : given->vt == (VT_BYREF | VT_BSTR) ? *given->pbstrVal
                                                                  : nullptr;
        EXPECT_EQ(target.lastPointer == held, c.inPlace);
    }
    SysFreeString(text);
}

TEST(Dispatch, NullFlagPointerIsAccepted) {
    Target target;
    auto table = MakeTable();
    VARIANT omitted;
    VariantInit(&omitted);
    sc::com::ArgList args(std::wstring(L""), omitted);
    VARIANT result;
    EXPECT_EQ(table.Invoke(&target, 1, DISPATCH_METHOD, args.Params(), &result, nullptr), S_OK);
    VariantClear(&result);
}

TEST(Dispatch, BadCallsGetTheirErrors) {
    Target target;
    auto table = MakeTable();
    VARIANT result;
    sc::com::ArgList one(1);
    EXPECT_EQ(table.Invoke(&target, 77, DISPATCH_METHOD, one.Params(), &result, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(table.Invoke(&target, 2, DISPATCH_METHOD, one.Params(), &result, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(table.Invoke(&target, 6, DISPATCH_PROPERTYGET, one.Params(), &result, nullptr),
              DISP_E_MEMBERNOTFOUND);
    sc::com::ArgList wrong(1, std::wstring(L"not a number"));
    UINT argError = 99;
    EXPECT_EQ(table.Invoke(&target, 2, DISPATCH_METHOD, wrong.Params(), &result, &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u) << "the second argument sits first in rgvarg";
    sc::com::ArgList tooBig(70000, 1);
    EXPECT_EQ(table.Invoke(&target, 2, DISPATCH_METHOD, tooBig.Params(), &result, &argError),
              DISP_E_OVERFLOW);
    EXPECT_EQ(argError, 1u);
    sc::com::ArgList notByRef(std::wstring(L"x"), 5);
    EXPECT_EQ(table.Invoke(&target, 1, DISPATCH_METHOD, notByRef.Params(), &result, nullptr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(target.calls, 0) << "no failed call reached the method";

    OLECHAR name[] = L"enableevent";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(table.GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 6);
    OLECHAR unknown[] = L"Nope";
    names[0] = unknown;
    EXPECT_EQ(table.GetIDsOfNames(names, 1, &id), DISP_E_UNKNOWNNAME);
}
