/*
 * Frees the records behind a species' pointer arrays: CPtrArray deletes none of its elements, so
 * each one is cast back to its own type and deleted before the array is emptied.
 */
#include "space/SpeciesInfo.h"

ObjectFunctionAttr::ObjectFunctionAttr() {
    ParentLists.Add(new CPtrArray);
    ParentLists.Add(new CPtrArray);
}

ObjectFunctionAttr::~ObjectFunctionAttr() {
    Free();
}

void ObjectFunctionAttr::Free() {
    for (INT_PTR i = 0; i < ParentLists.GetSize(); ++i) {
        auto *list = static_cast<CPtrArray *>(ParentLists[i]);
        for (INT_PTR j = 0; j < list->GetSize(); ++j)
            delete static_cast<ParentAttr *>(list->GetAt(j));
        delete list;
    }
    // Emptying the array lets Free run again, as it does when the destructor follows
    // DestroySpeciesInfo; ParentList returns null for either type from here on.
    ParentLists.RemoveAll();
}

CPtrArray *ObjectFunctionAttr::ParentList(int type) const {
    if (type < 0 || type >= ParentLists.GetSize())
        return nullptr;
    return static_cast<CPtrArray *>(ParentLists.GetAt(type));
}

SpeciesAttr *SpeciesInfo::FindAttr(int id) const {
    for (INT_PTR i = 0; i < Attributes.GetSize(); ++i) {
        auto *a = static_cast<SpeciesAttr *>(Attributes[i]);
        if (a->Id == id)
            return a;
    }
    return nullptr;
}

void DestroySpeciesInfo(SpeciesInfo *species) {
    if (!species)
        return;
    for (INT_PTR i = 0; i < species->Attributes.GetSize(); ++i)
        delete static_cast<SpeciesAttr *>(species->Attributes[i]);
    species->Attributes.RemoveAll();
    species->Function.Free();
    species->Alias.clear();
    species->FontName.clear();
}

void TruncateSpeciesAttrs(SpeciesInfo *species, int n) {
    INT_PTR count = species->Attributes.GetSize();
    if (n < 1 || n > count)
        return;
    // Position n is index n - 1: with 5 definitions and n = 3, indices 2 to 4 are deleted and
    // RemoveAt(2, 3) drops their slots.
    for (INT_PTR i = n - 1; i < count; ++i)
        delete static_cast<SpeciesAttr *>(species->Attributes[i]);
    species->Attributes.RemoveAt(n - 1, count - (n - 1));
}
