// Attribute reading as the script readers do it: numbers through _wtoi/_wtof (non-numbers read
// as 0), truth values true only for exactly "true", and "when present" tests.
#pragma once

#include "base/crt.h"
#include "space/XmlReader.h"
#include "vocab/ItemKinds.h"
#include "xml/xmlattributes.h"

#include <cwchar>
#include <string>

namespace script {

// Each Read* stores the attribute's value when the attribute is present and returns whether it was
// (the readers shared with the editor, xml/xmlattributes.h). Names are literals: their look-up
// keys are made at compile time (sc::XmlName). The readers are inline: a record reader asks for
// tens of names, and a look-up that finds its name next is a few instructions.
inline bool ReadInt(XmlReader &reader, const sc::XmlName &name, int &out) {
    return sc::ReadIntAttribute(reader.XmlCursor(), name, out);
}
inline bool ReadFloat(XmlReader &reader, const sc::XmlName &name, float &out) {
    return sc::ReadFloatAttribute(reader.XmlCursor(), name, out);
}
// Reals into integer fields are truncated toward zero.
bool ReadTruncated(XmlReader &reader, const sc::XmlName &name, int &out);
inline bool ReadString(XmlReader &reader, const sc::XmlName &name, std::wstring &out) {
    return sc::ReadTextAttribute(reader.XmlCursor(), name, out);
}
// A kind word, stored with the kind it names.
inline bool ReadString(XmlReader &reader, const sc::XmlName &name, sc::vocab::ItemKindText &out) {
    std::wstring word;
    if (!ReadString(reader, name, word))
        return false;
    out = std::move(word);
    return true;
}
template <class Flag> bool ReadFlag(XmlReader &reader, const sc::XmlName &name, Flag &out) {
    return sc::ReadTruthAttribute(reader.XmlCursor(), name, out);
}

// Values fetched without a presence test: an absent attribute reads as 0 or empty.
inline int IntOrZero(XmlReader &reader, const sc::XmlName &name) {
    const wchar_t *value = reader.FindText(name);
    return value ? _wtoi(value) : 0;
}
inline float FloatOrZero(XmlReader &reader, const sc::XmlName &name) {
    const wchar_t *value = reader.FindText(name);
    return value ? static_cast<float>(_wtof(value)) : 0.0f;
}

std::wstring Lower(std::wstring text);
// "true" / "false" as the writer spells truth values.
inline const wchar_t *TrueFalse(bool value) {
    return value ? L"true" : L"false";
}

// How many elements of that name the document holds (0 without a document): the size to
// reserve for an index filled while they are read.
inline size_t CountElements(XmlReader &reader, const wchar_t *name) {
    const XmlNodeList *list = reader.SelectElements(name);
    return list ? static_cast<size_t>(list->Length()) : 0;
}

// The walk over the elements of one name: the first in document order, then the next of that
// name only while the element just read has a following sibling. `read` runs with the reader on
// each element.
template <class F> void WalkElements(XmlReader &reader, const wchar_t *name, F read) {
    const XmlNodeList *list = reader.SelectElements(name);
    if (!list || list->Length() == 0)
        return;
    do {
        reader.SyncCurrentNode();
        read();
    } while (reader.MoveNext() && reader.Index() < reader.CurrentList()->Length());
}

// Visits the children of the element at the reader's position by position, then returns the
// reader to its place in the walk. `visit` returns false to stop early.
template <class F> void ForEachChild(XmlReader &reader, F visit) {
    reader.SaveList();
    if (reader.EnterChildren()) {
        do {
            if (!reader.CurrentNode().IsElement())
                continue;
            if (!visit())
                break;
        } while (reader.MoveNext());
        reader.LeaveToParent();
    }
    reader.RestoreList();
    reader.SyncCurrentNode();
}

} // namespace script
