// The category of an item record: which of the item kinds it is, as the explorer tree groups the
// records and the project file stores them.
#pragma once

#include <compare>
#include <cstdint>

#include "vocab/ItemKinds.h"

class ItemCategory {
public:
    constexpr ItemCategory() = default; // the Back
    constexpr ItemCategory(sc::vocab::ItemKind kind) : stored_(sc::vocab::KindCode(kind)) {}

    // A category as a project file stores it. A value of no kind (a newer editor's) stays as it is,
    // so that saving the project writes it back unchanged.
    static constexpr ItemCategory FromStored(int32_t stored) {
        ItemCategory category;
        category.stored_ = stored;
        return category;
    }
    constexpr int32_t Stored() const { return stored_; }
    // The kind; None for a stored value of no kind.
    constexpr sc::vocab::ItemKind Kind() const { return sc::vocab::KindOfCode(stored_); }

    friend constexpr bool operator==(ItemCategory, ItemCategory) = default;
    friend constexpr auto operator<=>(ItemCategory, ItemCategory) = default;

private:
    int32_t stored_ = 0;
};

// Whether the kind is one of the categories the space's item lists hold: the Back, the actors and
// the dialogs.
constexpr bool IsItemCategory(sc::vocab::ItemKind kind) {
    return sc::vocab::KindHas(kind, sc::vocab::kSpaceItem) || kind == sc::vocab::ItemKind::Dialog;
}
