// Reading the Character, NPC and Object items, applying species to items, and the item report.
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_NPCItem.h"
#include "space/CSS_Space.h"
#include "space/ItemsWithId.h"
#include "space/SpaceOwner.h"
#include "space/ScriptValues.h"
#include "space/SpeciesInfo.h"
#include "base/format.h"
#include "base/memory.h"
#include "base/textappender.h"
#include "render/CSR_MeshData.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {
// An item report this long (about 3,000 items) gives back its memory once it is sent.
constexpr size_t kLongReport = size_t{1} << 18;
} // namespace

using namespace script;

const std::wstring &KindName(ItemKind kind) {
    static const std::wstring names[] = {KindWord(ItemKind::Back), KindWord(ItemKind::Character),
                                         KindWord(ItemKind::NPC), KindWord(ItemKind::Object)};
    const int at = static_cast<int>(kind);
    return names[at >= 0 && at < 4 ? at : 3];
}

CPtrArray &CSS_Space::ItemArray(ItemKind kind) {
    switch (kind) {
    case ItemKind::Back:
        return BackItems;
    case ItemKind::Character:
        return CharacterItems;
    case ItemKind::NPC:
        return NpcItems;
    default: // the Object items, and any kind without a list of its own
        break;
    }
    return ObjectItems;
}

CSS_ObjectItem *CSS_Space::FindItem(ItemKind kind, int id, INT_PTR *position) {
    CSS_ObjectItem *first = nullptr;
    // Through the list's index by Id: a fragment that names one item of a large space does not
    // read the whole list to find it.
    VisitItemsWithId(ItemArray(kind), ItemsById[static_cast<int>(kind)], id, [&](CSS_ObjectItem &item, INT_PTR at) {
        first = &item;
        if (position)
            *position = at;
        return false;
    });
    return first;
}

void CSS_Space::ItemsMadeHere(uint64_t madeBefore) {
    for (ItemPositions &index : ItemsById)
        index.Made(madeBefore);
}

void CSS_Space::ItemRemovedHere(ItemKind kind, INT_PTR at, int id) {
    ItemsById[static_cast<int>(kind)].Removed(ItemArray(kind), at, id);
    PositionsCopied[static_cast<int>(kind)].Removed(ItemArray(kind), at);
}

CSS_Space::ItemIdIndex CSS_Space::IndexItems(ItemKind kind) {
    ItemIdIndex index;
    index.Build(ItemArray(kind), [](const CSS_ObjectItem *item) { return item->Id; });
    return index;
}

void CSS_Space::ReadItem(XmlReader &reader, ItemKind kind, ItemIdIndex *index,
                         std::vector<CSS_ObjectItem *> *made) {
    int id = 0;
    if (!ReadInt(reader, L"Id", id))
        return;
    const std::wstring &word = KindName(kind);
    INT_PTR at = -1; // the item's place in its list, where known
    CSS_ObjectItem *item = index ? index->Find(id) : FindItem(kind, id, &at);
    if (!item) {
        const uint64_t madeBefore = CSS_ObjectItem::MadeCount();
        if (kind == ItemKind::Character)
            item = new CSS_CharacterItem;
        else if (kind == ItemKind::NPC)
            item = new CSS_NPCItem;
        else
            item = new CSS_ObjectItem;
        item->Id = id;
        item->KindCode = static_cast<int>(kind);
        if (made)
            made->push_back(item);
        else
            CreateNameTagFont(&item->NameTag, Render.Device);
        ItemArray(kind).Add(item);
        at = ItemArray(kind).GetSize() - 1;
        ItemsMadeHere(madeBefore);
        if (index)
            index->Add(id, item);
    }
    ReadString(reader, L"Species", item->Species);
    ReadString(reader, L"Alias", item->Alias);
    ReadFlag(reader, L"SpaceItem", item->SpaceItem);
    ReadString(reader, L"FileUrl", item->FileUrl);
    if (ReadFloat(reader, L"XPosition", item->XPosition))
        item->XPosition *= Render.XScale;
    if (ReadFloat(reader, L"YPosition", item->YPosition))
        item->YPosition *= Render.YScale;
    ReadFloat(reader, L"ZPosition", item->ZPosition);
    if (ReadFloat(reader, L"OrgXPosition", item->OrgXPosition))
        item->OrgXPosition *= Render.XScale;
    if (ReadFloat(reader, L"OrgYPosition", item->OrgYPosition))
        item->OrgYPosition *= Render.YScale;
    ReadFloat(reader, L"OrgZPosition", item->OrgZPosition);
    ReadFloat(reader, L"XSize", item->XSize);
    ReadFloat(reader, L"YSize", item->YSize);
    ReadFloat(reader, L"ZSize", item->ZSize);
    ReadFloat(reader, L"XRotate", item->XRotate);
    ReadFloat(reader, L"YRotate", item->YRotate);
    ReadFloat(reader, L"ZRotate", item->ZRotate);
    Render.SelectedKind = word;
    Render.SelectedDialogId = -1;
    Render.SelectedId = id;
    item->ZPosition = item->OrgZPosition - static_cast<float>(Render.SpaceScrollZ);
    int w = 0, h = 0;
    if (Render.GetItemScreenExtent(id, word, &w, &h)) {
        item->XPosition = item->OrgXPosition - static_cast<float>(w);
        item->YPosition = item->OrgYPosition - static_cast<float>(h);
    }
    if (ReadFlag(reader, L"Show", item->Show))
        item->PositionSet = 1;
    // Only this item's positions changed: the copy mark of its list stops before it.
    if (at >= 0)
        PositionsCopied[static_cast<int>(kind)].Changed(at);
    else
        PositionsCopied[static_cast<int>(kind)].Forget();
    ForEachChild(reader, [&] {
        int attrId = 0;
        if (!ReadInt(reader, L"Id", attrId))
            return true;
        ItemAttribute *attr = item->FindAttribute(attrId);
        if (!attr) {
            attr = new ItemAttribute;
            attr->Id = attrId;
            item->Attributes.Add(attr);
        }
        ReadInt(reader, L"Value", attr->Value);
        return true;
    });
}

void CSS_Space::ReadCharacterItem(XmlReader &reader, ItemIdIndex *index) {
    ReadItem(reader, ItemKind::Character, index);
}
void CSS_Space::ReadNpcItem(XmlReader &reader, ItemIdIndex *index) {
    ReadItem(reader, ItemKind::NPC, index);
}
void CSS_Space::ReadObjectItem(XmlReader &reader, ItemIdIndex *index) {
    ReadItem(reader, ItemKind::Object, index);
}

namespace {

void ApplySpecies(const SpeciesInfo *species, CSS_ObjectItem *item, IDirect3DDevice9 *device,
                  const NameTagFont *like = nullptr) {
    // The item's attribute records take the species' definitions in order; only the difference
    // in number is made or freed.
    CPtrArray &attributes = item->Attributes;
    const INT_PTR count = species->Attributes.GetSize();
    const INT_PTR kept = std::min(count, attributes.GetSize());
    if (attributes.GetSize() > kept) {
        for (INT_PTR i = kept; i < attributes.GetSize(); ++i)
            delete static_cast<ItemAttribute *>(attributes[i]);
        attributes.RemoveAt(kept, attributes.GetSize() - kept);
    }
    for (INT_PTR i = 0; i < count; ++i) {
        auto *def = static_cast<SpeciesAttr *>(species->Attributes[i]);
        auto *attr = i < kept ? static_cast<ItemAttribute *>(attributes[i]) : new ItemAttribute;
        attr->Id = def->Id;
        attr->Value = def->InitValue;
        if (i >= kept)
            attributes.Add(attr);
    }
    NameTagFont &tag = item->NameTag;
    tag.FontName = species->FontName;
    tag.FontSize = species->FontSize;
    tag.FontBold = species->FontBold;
    tag.Align = species->Align;
    tag.FontColor = species->FontColor;
    tag.Show = species->Show;
    tag.XPosition = species->XPosition;
    tag.YPosition = species->YPosition;
    tag.XSize = species->XSize;
    tag.YSize = species->YSize;
    UpdateNameTagFont(&tag, device, like);
}

// The species an item of that species alias takes: each one applied in turn leaves the item as
// the last of that alias leaves it.
const SpeciesInfo *LastSpeciesOf(const CPtrArray &list, const std::wstring &alias) {
    for (INT_PTR s = list.GetSize() - 1; s >= 0; --s) {
        auto *species = static_cast<const SpeciesInfo *>(list.GetAt(s));
        if (species->Alias == alias)
            return species;
    }
    return nullptr;
}

} // namespace

void CSS_Space::ApplySpeciesToItems(ItemKind kind) {
    CPtrArray *list = nullptr;
    if (kind == ItemKind::Back) {
        if (!AppSpecies.IsEmpty())
            list = static_cast<CPtrArray *>(AppSpecies[0]);
    } else {
        list = SpeciesList(static_cast<int>(kind) - 1);
    }
    if (!list || list->IsEmpty())
        return;
    CPtrArray &items = ItemArray(kind);
    // Every species in turn over every matching item leaves each item as its last one does:
    // only that one is applied, found once per alias.
    std::unordered_map<std::wstring_view, const SpeciesInfo *> byAlias;
    if (kind != ItemKind::Back) {
        byAlias.reserve(static_cast<size_t>(list->GetSize()));
        for (INT_PTR s = 0; s < list->GetSize(); ++s) {
            auto *species = static_cast<const SpeciesInfo *>(list->GetAt(s));
            byAlias[species->Alias] = species;
        }
    }
    const auto *last = static_cast<const SpeciesInfo *>(list->GetAt(list->GetSize() - 1));
    // The last item given each species: the next item of it shares its name-tag font.
    std::unordered_map<const SpeciesInfo *, const NameTagFont *> tagOf;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
        const SpeciesInfo *species = last;
        if (kind != ItemKind::Back) {
            const auto found = byAlias.find(item->Species);
            species = found != byAlias.end() ? found->second : nullptr;
        }
        if (!species)
            continue;
        const NameTagFont *&like = tagOf[species];
        ApplySpecies(species, item, Render.Device, like);
        like = &item->NameTag;
    }
}

void CSS_Space::ApplySpeciesToItem(int kind, CSS_ObjectItem *item) {
    CPtrArray *list = SpeciesList(kind);
    if (!list || !item)
        return;
    if (const SpeciesInfo *species = LastSpeciesOf(*list, item->Species))
        ApplySpecies(species, item, Render.Device);
}

void CSS_Space::ReportItemPositions() {
    // Without render records (a space without a device) no item has an extent or a transform to
    // set: the look-ups per item are skipped.
    const bool rendered = !Render.Items.IsEmpty();
    static const ItemKind kActors[] = {ItemKind::Character, ItemKind::NPC, ItemKind::Object};
    if (rendered) {
        for (ItemKind kind : kActors) {
            const std::wstring word = KindWord(kind);
            CPtrArray &items = ItemArray(kind);
            for (INT_PTR i = 0; i < items.GetSize(); ++i) {
                // What this reads of an item (its Id and positions) is in its first two cache
                // lines: asked for a few items ahead, as the items of a large space are seldom in
                // the cache.
                if (i + 8 < items.GetSize()) {
                    const char *ahead = static_cast<const char *>(items[i + 8]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
                auto *item = static_cast<CSS_ObjectItem *>(items[i]);
                int w = 0, h = 0;
                if (Render.GetItemScreenExtent(item->Id, word, &w, &h)) {
                    item->OrgXPosition = item->XPosition + static_cast<float>(w);
                    item->OrgYPosition = item->YPosition + static_cast<float>(h);
                }
            }
        }
    }
    Render.SetupCamera();
    // The report is written only for an owner control to hear it. A script read from inside
    // the report writes with the positions reported and sends no report of its own: a host
    // answering each report with a read would never stop.
    const bool reporting = OwnerControl != nullptr && !ReportingItems;
    std::wstring text = L"<FromSpaceEvent><Resource>\r\n";
    sc::TextAppender report(text);
    bool any = false;
    static const ItemKind kAll[] = {ItemKind::Character, ItemKind::NPC, ItemKind::Object, ItemKind::Back};
    for (ItemKind kind : kAll) {
        const std::wstring word = KindWord(kind);
        CPtrArray &items = ItemArray(kind);
        any = any || !items.IsEmpty();
        for (INT_PTR i = 0; (rendered || reporting) && i < items.GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(items[i]);
            CSR_RenderItem *render = rendered ? Render.FindItem(item->Id, word) : nullptr;
            if (render && render->Mesh) {
                if (kind == ItemKind::Back) {
                    for (auto &obj : render->Mesh->Objects)
                        obj->Placement.Position =
                            D3DXVECTOR3(item->OrgXPosition, item->OrgYPosition, item->OrgZPosition);
                } else {
                    Render.SetItemTransform(item->Id, word, item->OrgXPosition, item->OrgYPosition,
                                            item->OrgZPosition, item->XSize, item->YSize, item->ZSize,
                                            item->XRotate, item->YRotate, item->ZRotate);
                }
            }
            if (reporting) {
                report.Char(L'<');
                report.Append(word);
                report.Literal(L" Id='");
                report.Decimal(item->Id);
                report.Literal(L"' XPosition='");
                report.Fixed(item->OrgXPosition);
                report.Literal(L"' YPosition='");
                report.Fixed(item->OrgYPosition);
                report.Literal(L"' ZPosition='");
                report.Fixed(item->OrgZPosition);
                report.Literal(L"' />\r\n");
            }
        }
    }
    report.Flush();
    text += L"</Resource></FromSpaceEvent>";
    if (any && reporting) {
        ReportingItems = true;
        OwnerControl->FireSpaceAction(text);
        ReportingItems = false;
        if (Released)
            return;
    }
    // The report of a large space and the host's copies of it are long: what they held goes
    // back to the system rather than staying resident under what follows (a script written).
    if (text.size() >= kLongReport) {
        std::wstring().swap(text);
        sc::ReturnFreeMemory();
    }
    ApplyBackTransform();
    Render.UpdateMapCamera();
}
