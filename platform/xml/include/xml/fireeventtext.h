// A FireEvent message read straight from its text, without a document. The engine sends every
// raised event to its host in this one shape, and the host reads it and hands it back; for a text
// of that shape a document and the look-ups over it would cost many times the event itself.
#pragma once

#include <string>
#include <string_view>

#include "base/crt.h"

namespace sc {

class FireEventText {
public:
    // True when the text is exactly <FireEvent><Event .../></FireEvent>, the Event optionally
    // holding one <Tranform .../> (closed by "/>" or by "></Tranform>") and nothing else: no
    // blanks outside the tags, single spaces between attributes, names of ASCII letters, values
    // in either quote without controls, '<' or references other than the five named entities,
    // no repeated attribute and no Id on the Event (which would make it an event definition).
    // Such a text reads as a document with the same elements and values; any other text (false)
    // is left to the document reader. The text must outlive this object's reads.
    bool Read(std::wstring_view text);

    // The attribute values of the Event (element 0) or its transform (element 1), as a field
    // reader asks for them: each is what the document's attribute would read.
    class Values;

protected:
    // Plain fields without initialisers: a reader made for each message sets only the slots the
    // message fills.
    struct Attribute {
        const wchar_t *nameAt;
        const wchar_t *rawAt; // as written, references undecoded
        size_t nameLength;
        size_t rawLength;
        unsigned long long key; // length, first and last letter of the name, for the repeat test
        bool references;
        std::wstring_view name() const { return {nameAt, nameLength}; }
        std::wstring_view raw() const { return {rawAt, rawLength}; }
    };
    static constexpr int kMaxAttributes = 32;
    struct Element {
        Attribute attributes[kMaxAttributes];
        int count = 0;
    };
    // Reads the attributes of the tag at `at`; false also for an Id when `refuseId` is set.
    bool ReadAttributes(std::wstring_view text, size_t &at, Element &element, bool refuseId);
    // An attribute name as stored against one a reader asks for (terminated).
    static bool SameName(std::wstring_view stored, const wchar_t *name) {
        for (wchar_t c : stored)
            if (*name++ != c)
                return false;
        return *name == 0;
    }
    static std::wstring Decoded(const Attribute &a);

    Element elements_[2];
    bool hasTransform_ = false;
};

class FireEventText::Values {
public:
    explicit Values(const FireEventText &text) : text_(text) {}

    bool Has(const wchar_t *name) { return Find(name) != nullptr; }
    int Int(const wchar_t *name) {
        return Number(name, [](const wchar_t *value) { return _wtoi(value); });
    }
    float Real(const wchar_t *name) {
        return Number(name, [](const wchar_t *value) { return static_cast<float>(_wtof(value)); });
    }
    // The decoded value; empty when absent.
    std::wstring Text(const wchar_t *name) {
        const Attribute *a = Find(name);
        if (!a)
            return std::wstring();
        if (!a->references)
            return std::wstring(a->raw());
        return Decoded(*a);
    }
    // Appends the decoded value (nothing when absent).
    void AppendText(const wchar_t *name, std::wstring &out) {
        const Attribute *a = Find(name);
        if (!a)
            return;
        if (!a->references)
            out.append(a->raw());
        else
            out += Decoded(*a);
    }
    bool IsTrue(const wchar_t *name) {
        const Attribute *a = Find(name);
        return a && !a->references && SameName(a->raw(), L"true"); // no entity stands for a letter
    }
    template <class F> void ForFirstChild(F read) {
        if (!text_.hasTransform_)
            return;
        element_ = 1;
        next_ = 0;
        read();
        element_ = 0;
        next_ = 0;
    }

private:
    // The search starts after the last match: the fields are read in the order they are written.
    const Attribute *Find(const wchar_t *name) {
        const Element &element = text_.elements_[element_];
        const int count = element.count;
        for (int k = 0, i = next_; k < count; ++k, ++i) {
            if (i >= count)
                i = 0;
            if (SameName(element.attributes[i].name(), name)) {
                next_ = i + 1;
                return &element.attributes[i];
            }
        }
        return nullptr;
    }

    // The number readers take terminated text: short plain values (every number the engine
    // writes) are copied to the stack, anything else decoded.
    template <class F> auto Number(const wchar_t *name, F convert) -> decltype(convert(L"")) {
        const Attribute *a = Find(name);
        if (!a)
            return 0;
        wchar_t buffer[64];
        if (!a->references && a->raw().size() < sizeof buffer / sizeof buffer[0]) {
            for (size_t i = 0; i < a->raw().size(); ++i)
                buffer[i] = a->raw()[i];
            buffer[a->raw().size()] = 0;
            return convert(static_cast<const wchar_t *>(buffer));
        }
        const std::wstring value = a->references ? Decoded(*a) : std::wstring(a->raw());
        return convert(value.c_str());
    }

    const FireEventText &text_;
    int element_ = 0;
    int next_ = 0;
};

} // namespace sc
