// Reading the Resource section: style, render settings, design size, App attributes, full
// screen, the Back item, the camera reset, the species and item clusters.
#include "space/CSS_BackItem.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/ScriptValues.h"
#include "space/SpeciesInfo.h"
#include "map/BspWorld.h"
#include "render/CSR_MeshData.h"
#include "win/window.h"

#include <climits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace script;

namespace {

// Applies the Resource part of a space script to a live space, patching what is there rather than
// building it anew. ReadResource drives the rest: render settings and design size first, then the
// App attributes, the Back items, the camera, the three item clusters and the dialogs, and last
// the shadow targets and the render window. Each item cluster reads its species before its items,
// so an item finds the species that came in the same document. Entries are matched by Id or alias,
// and a new one is added where none matches. The shared state is the space's species and item
// lists and its Render settings.
constexpr float kDegToRad = 0.017453289f;

// A cluster of at most this many items (the fragment of an edit) finds them through the space's
// own index of the list, kept over edits; a larger one is read with an index made for it once.
constexpr size_t kFewItems = 16;

// Reads one attribute definition child into the list; returns false when a negative Id ends
// the list (after truncating it).
bool ReadAttrDefinition(XmlReader &reader, SpeciesInfo *species) {
    // Definitions are told apart by sign. An Id of -3 is no attribute: it calls
    // TruncateSpeciesAttrs with 3 and returns false, so children after it are not read. Any other
    // Id updates the attribute of that Id or adds one.
    int id = IntOrZero(reader, L"Id");
    if (id < 0) {
        // -INT_MIN does not fit an int; any n beyond the list keeps everything anyway.
        TruncateSpeciesAttrs(species, id == INT_MIN ? INT_MAX : -id);
        return false;
    }
    SpeciesAttr *attr = species->FindAttr(id);
    if (!attr) {
        attr = new SpeciesAttr;
        attr->Id = id;
        species->Attributes.Add(attr);
    }
    attr->Alias = reader.GetAttribute(L"Alias");
    // The three numbers are assigned on every pass, so a definition replaces the attribute's
    // earlier values as a whole. One sent again to change MaxValue has to repeat InitValue and
    // MinValue too.
    attr->InitValue = IntOrZero(reader, L"InitValue");
    attr->MinValue = IntOrZero(reader, L"MinValue");
    attr->MaxValue = IntOrZero(reader, L"MaxValue");
    return true;
}

bool DocumentHas(XmlReader &reader, const wchar_t *name) {
    const XmlNodeList *list = reader.SelectElements(name);
    return list && list->Length() > 0;
}

} // namespace

CPtrArray *CSS_Space::SpeciesList(int kind) const {
    // Callers pass the index unchecked and take null as "no such kind", so the range test belongs
    // here.
    if (kind < 0 || kind >= Species.GetSize())
        return nullptr;
    return static_cast<CPtrArray *>(Species.GetAt(kind));
}

SpeciesInfo *CSS_Space::AppSpeciesInfo() const {
    if (AppSpecies.IsEmpty())
        return nullptr;
    // AppSpecies is a list of lists like Species, but just the first entry of its first list is
    // used. ReadAppCluster builds that shape.
    auto *list = static_cast<CPtrArray *>(AppSpecies.GetAt(0));
    return list->IsEmpty() ? nullptr : static_cast<SpeciesInfo *>(list->GetAt(0));
}

void CSS_Space::ReadResource(XmlReader &reader) {
    const XmlNodeList *resources = reader.SelectElements(L"Resource");
    bool sizeChanged = false, scrollPresent = false, hasDesignSize = false;
    if (resources && resources->Length() > 0) {
        reader.SyncCurrentNode();
        std::wstring alias;
        if (ReadString(reader, L"StyleAlias", alias) && IsStyleAliasContained(alias))
            StyleAlias = alias; // an alias that leaves the resource folder is refused
        if (reader.HasAttribute(L"RenderMethod")) {
            // The value is compared in lower case. An empty value sets -1, while an unknown word
            // matches no branch and leaves the current method as it was.
            const std::wstring v = Lower(reader.GetAttribute(L"RenderMethod"));
            if (v.empty())
                Render.RenderMethod = -1;
            else if (v == L"character")
                Render.RenderMethod = 0;
            else if (v == L"cartoon")
                Render.RenderMethod = 1;
            else if (v == L"pencil")
                Render.RenderMethod = 2;
        }
        if (reader.HasAttribute(L"ShadowMethod")) {
            const std::wstring v = Lower(reader.GetAttribute(L"ShadowMethod"));
            if (v.empty())
                Render.ShadowMethod = -1;
            else if (v == L"general")
                Render.ShadowMethod = 0;
            else if (v == L"mirror")
                Render.ShadowMethod = 1;
        }
        if (reader.HasAttribute(L"CheckViewState")) {
            // Unlike the two methods above, this is compared as written: "True" matches neither
            // branch and keeps the old state. MapShade below differs again, since a value other
            // than "true" turns it off.
            const std::wstring v = reader.GetAttribute(L"CheckViewState");
            if (v == L"true")
                CheckViewState = true;
            else if (v == L"false")
                CheckViewState = false;
        }
        if (reader.HasAttribute(L"MapShade"))
            MapShade = reader.GetAttribute(L"MapShade") == L"true";
        const bool hasWidth = reader.HasAttribute(L"SpaceWidth");
        const bool hasHeight = reader.HasAttribute(L"SpaceHeight");
        hasDesignSize = hasWidth || hasHeight;
        // In play mode the size is stored and nothing more: the scroll offsets are not read, the
        // scales stay, and sizeChanged stays false, so the window is left alone further down.
        if (PlayMode) {
            ReadInt(reader, L"SpaceWidth", Render.SpaceWidth);
            ReadInt(reader, L"SpaceHeight", Render.SpaceHeight);
        } else {
            // The |= on a bool always evaluates its right side, so all three offsets are read.
            // With || the first one found would keep the others from being read.
            scrollPresent |= ReadInt(reader, L"SpaceScrollX", Render.SpaceScrollX);
            scrollPresent |= ReadInt(reader, L"SpaceScrollY", Render.SpaceScrollY);
            scrollPresent |= ReadInt(reader, L"SpaceScrollZ", Render.SpaceScrollZ);
            if (hasWidth) {
                int w = IntOrZero(reader, L"SpaceWidth");
                // The scale goes back to 1 whenever the width is given, but sizeChanged is set
                // just for a different value, so sending the same size again does not by itself
                // ask for a resize.
                if (w != Render.SpaceWidth) {
                    Render.SpaceWidth = w;
                    sizeChanged = true;
                }
                Render.XScale = 1.0f;
            }
            if (hasHeight) {
                int h = IntOrZero(reader, L"SpaceHeight");
                if (h != Render.SpaceHeight) {
                    Render.SpaceHeight = h;
                    sizeChanged = true;
                }
                Render.YScale = 1.0f;
            }
            if (scrollPresent)
                ReportItemPositions();
        }
    }
    // This comes before the Back items because reading an AppCluster creates AppSpecies when it is
    // empty, and the test after the Back walk depends on that.
    if (DocumentHas(reader, L"AppCluster"))
        ReadAppCluster(reader);

    const XmlNodeList *full = reader.SelectElements(L"FullScreen");
    if (full && full->Length() > 0) {
        reader.SyncCurrentNode();
        ReadInt(reader, L"XSize", FullScreenXSize);
        ReadInt(reader, L"YSize", FullScreenYSize);
        ReadInt(reader, L"ColorBit", FullScreenColorBit);
    }
    if (DocumentHas(reader, L"Back")) {
        WalkElements(reader, L"Back", [&] { ReadBackItem(reader); });
        if (!AppSpecies.IsEmpty())
            ApplySpeciesToItems(ItemKind::Back);
    }
    // The presence of a Camera element is the whole signal: position and rotation go to zero and
    // none of its attributes are read here.
    if (DocumentHas(reader, L"Camera")) {
        Render.Camera.Placement.Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        Render.Camera.Placement.Rotation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    ReadItemCluster(reader, ItemKind::Character);
    ReadItemCluster(reader, ItemKind::NPC);
    ReadItemCluster(reader, ItemKind::Object);
    WalkElements(reader, L"Dialog", [&] { ReadDialog(reader, this); });
    // A design size sizes the shadow and volume targets (once there is a device); the first
    // play-mode frame that draws the extra passes makes them.
    if (hasDesignSize)
        Render.SizeShadowTargets();
    // The render window shows the design size. A size read before the first map made the device
    // ready is still owed to the window, so a window of another size is sized by any later design
    // size too, not only by a changed one. The projection's aspect follows the window it draws
    // into, or the picture would be stretched to the new size.
    bool resize = sizeChanged && DeviceReady;
    // The upper bounds guard the narrowing to uint16_t below: a width of 70000 would wrap to 4464
    // and give the camera a false aspect.
    const bool drawable = Render.SpaceWidth > 0 && Render.SpaceHeight > 0 && Render.SpaceWidth <= UINT16_MAX &&
                          Render.SpaceHeight <= UINT16_MAX;
    if (!PlayMode && hasDesignSize && drawable && RenderWindow && Render.Device) {
        // The client area is measured, not the outer window, because it is what has to equal the
        // design size. Either side being different is enough to resize, even when the script
        // repeated a known size.
        RECT client{};
        GetClientRect(RenderWindow, &client);
        resize |= client.right - client.left != Render.SpaceWidth || client.bottom - client.top != Render.SpaceHeight;
    }
    if (!PlayMode && resize && RenderWindow) {
        if (drawable) {
            Render.WindowWidth = static_cast<uint16_t>(Render.SpaceWidth);
            Render.WindowHeight = static_cast<uint16_t>(Render.SpaceHeight);
            if (Render.Device)
                Render.SetupCamera(); // the items reloaded by the device reset are placed at this aspect
        }
        ShowWindow(RenderWindow, SW_HIDE);
        MoveWindow(RenderWindow, 0, 0, Render.SpaceWidth, Render.SpaceHeight, TRUE);
        ShowWindow(RenderWindow, SW_SHOW);
        // A device that could not take the new size draws on at its old one, and so does the aspect.
        IDirect3DSurface9 *back = nullptr;
        if (drawable && Render.Device && SUCCEEDED(Render.Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            D3DSURFACE_DESC desc{};
            back->GetDesc(&desc);
            // GetBackBuffer adds a reference to the surface. If it were kept, a later Reset of the
            // device would fail.
            back->Release();
            if (desc.Width != Render.WindowWidth || desc.Height != Render.WindowHeight) {
                Render.WindowWidth = static_cast<uint16_t>(desc.Width);
                Render.WindowHeight = static_cast<uint16_t>(desc.Height);
                Render.SetupCamera();
            }
        }
    }
}

void CSS_Space::ReadAppCluster(XmlReader &reader) {
    // The list and its one SpeciesInfo are made before the cluster's alias is checked, so
    // AppSpecies is no longer empty afterwards even when the cluster is then passed over.
    if (AppSpecies.IsEmpty()) {
        auto *list = new CPtrArray;
        list->Add(new SpeciesInfo);
        AppSpecies.Add(list);
    }
    SpeciesInfo *app = AppSpeciesInfo();
    const XmlNodeList *clusters = reader.SelectElements(L"AppCluster");
    if (!app || !clusters || clusters->Length() == 0)
        return;
    reader.SyncCurrentNode();
    if (reader.GetAttribute(L"Alias") != L"Stagecaster App")
        return;
    ForEachChild(reader, [&] {
        // A child without an Id is skipped and the walk goes on. With an Id, the reader's answer
        // decides, so a negative Id ends the walk.
        if (!reader.HasAttribute(L"Id"))
            return true;
        return ReadAttrDefinition(reader, app);
    });
}

void CSS_Space::ReadBackItem(XmlReader &reader) {
    // Zero doubles as "no Id", so such a Back is ignored. ItemCountAfter applies the same test
    // when it counts the items a script would add, and the two must stay in step.
    const int id = IntOrZero(reader, L"Id");
    if (id == 0)
        return;
    CSS_BackItem *item = nullptr;
    for (INT_PTR i = 0; i < BackItems.GetSize(); ++i) {
        auto *b = static_cast<CSS_BackItem *>(BackItems[i]);
        if (b->Id == id) {
            item = b;
            break;
        }
    }
    if (!item) {
        // The count is taken before the item is constructed, so that ItemsMadeHere gets the value
        // from before it, once the item is already in the list.
        const uint64_t madeBefore = CSS_ObjectItem::MadeCount();
        item = new CSS_BackItem;
        item->Id = id;
        item->KindCode = 0;
        BackItems.Add(item);
        ItemsMadeHere(madeBefore);
    }
    ReadString(reader, L"Species", item->Species);
    ReadString(reader, L"Alias", item->Alias);
    ReadString(reader, L"FileUrl", item->MapFile);
    ReadFloat(reader, L"XPosition", item->XPosition);
    ReadFloat(reader, L"YPosition", item->YPosition);
    ReadFloat(reader, L"ZPosition", item->ZPosition);
    ReadFloat(reader, L"XRotate", item->XRotate);
    ReadFloat(reader, L"YRotate", item->YRotate);
    ReadFloat(reader, L"ZRotate", item->ZRotate);
    ReadString(reader, L"MapType", item->MapType);
    // The origin follows the position on every read, not just when the item is made, so it holds
    // the last position a script left on the item.
    item->OrgXPosition = item->XPosition;
    item->OrgYPosition = item->YPosition;
    item->OrgZPosition = item->ZPosition;
    // Reading a Back also selects it. With several in one document, the last one read ends up
    // selected.
    Render.SelectedKind = L"Back";
    Render.SelectedDialogId = -1;
    Render.SelectedId = id;
    // The stored position and rotation reach the render item from here just when Show is given.
    // Without it, the values wait on the item until ApplyBackTransform next runs.
    if (reader.HasAttribute(L"Show")) {
        item->Show = reader.GetAttribute(L"Show") == L"true" ? 1 : 0;
        ApplyBackTransform();
        Render.UpdateMapCamera();
    }
}

void CSS_Space::ReadItemCluster(XmlReader &reader, ItemKind kind) {
    const int cluster = sc::vocab::SpeciesIndex(kind);
    const wchar_t *const element = KindWord(kind);
    // Species come first, as items refer to them by alias. The result also decides whether the
    // species are applied to the kind's items once the walk is over.
    const bool species = ReadSpeciesCluster(reader, cluster);
    const size_t elements = CountElements(reader, element);
    // With 16 elements ReadItem gets a null index and uses the space's own lookup; with 17 it gets
    // the index built here. The space's list is indexed before the walk, so items already present
    // are found and updated.
    const bool few = elements <= kFewItems;
    ItemIdIndex index;
    if (!few) {
        index = IndexItems(kind);
        index.Reserve(elements);
    }
    std::vector<CSS_ObjectItem *> made;
    made.reserve(elements);
    WalkElements(reader, element, [&] { ReadItem(reader, kind, few ? nullptr : &index, &made); });
    if (species)
        ApplySpeciesToItems(kind);
    // A new item that no species gave a font takes its own tag's, shared with the item before
    // it that took one when the two tags describe the same font.
    const NameTagFont *like = nullptr;
    // This has to follow ApplySpeciesToItems, since a font given by a species leaves nothing to do
    // here. The comparison tag moves on just when an item really got a font, so a failed creation
    // is not offered for sharing.
    for (CSS_ObjectItem *item : made)
        if (!item->NameTag.Font) {
            if (Render.Device)
                UpdateNameTagFont(&item->NameTag, Render.Device, like);
            else
                CreateNameTagFont(&item->NameTag, Render.Device);
            if (item->NameTag.Font)
                like = &item->NameTag;
        }
}

bool CSS_Space::ReadSpeciesCluster(XmlReader &reader, int kind) {
    bool first = true, result = false;
    SpeciesAliasIndex index;
    WalkElements(reader, sc::vocab::SpeciesElement(sc::vocab::ActorKindAt(kind)), [&] {
        // The first element alone sets the result. The later ones are read in the same way, but
        // their outcome does not change it.
        bool r = ReadSpecies(reader, kind, &index);
        if (first)
            result = r;
        first = false;
    });
    // Kind 2 is the one whose species carry function attributes. The same index is passed on, so
    // species just added by the walk above are found without scanning the list again.
    if (kind == 2)
        ReadObjectFunctionAttr(reader, &index);
    return result;
}

namespace {

// The kind's species of that alias through the index (made from the list when first asked), or
// through the list itself without one.
SpeciesInfo *FindSpeciesOf(const CSS_Space &space, int kind, const std::wstring &alias,
                           CSS_Space::SpeciesAliasIndex *index) {
    if (!index)
        return space.FindSpecies(kind, alias);
    if (!index->made) {
        if (CPtrArray *list = space.SpeciesList(kind)) {
            index->first.reserve(static_cast<size_t>(list->GetSize()));
            for (INT_PTR i = 0; i < list->GetSize(); ++i) {
                auto *s = static_cast<SpeciesInfo *>(list->GetAt(i));
                index->first.emplace(s->Alias, s); // the first of an alias stays
            }
        }
        // Set even when the kind has no list, so the build is tried once and later lookups go
        // straight to the map.
        index->made = true;
    }
    const auto found = index->first.find(alias);
    return found != index->first.end() ? found->second : nullptr;
}

} // namespace

bool CSS_Space::ReadSpecies(XmlReader &reader, int kind, SpeciesAliasIndex *index) {
    std::wstring alias;
    if (!ReadString(reader, L"Alias", alias))
        return false;
    CPtrArray *list = SpeciesList(kind);
    if (!list)
        return false;
    SpeciesInfo *species = FindSpeciesOf(*this, kind, alias, index);
    if (!species) {
        species = new SpeciesInfo;
        species->Alias = std::move(alias);
        list->Add(species);
        // The lookup above has already built the index, so the new species must be added by hand
        // or a second element with this alias would create a duplicate. The key comes from
        // species->Alias because the local string was moved from.
        if (index)
            index->first.emplace(species->Alias, species); // the alias is not changed again
    }
    ReadFloat(reader, L"SensorRadius", species->SensorRadius);
    ForEachChild(reader, [&] {
        // Children come in two sorts: one with an Id defines an attribute, one without describes
        // the name tag. A negative Id ends the walk, so a name tag child placed after it is not
        // read.
        if (reader.HasAttribute(L"Id"))
            return ReadAttrDefinition(reader, species);
        ReadString(reader, L"FontName", species->FontName);
        ReadInt(reader, L"FontSize", species->FontSize);
        ReadFlag(reader, L"FontBold", species->FontBold);
        ReadFlag(reader, L"Show", species->Show);
        ReadInt(reader, L"Align", species->Align);
        ReadInt(reader, L"FontColor", species->FontColor);
        ReadInt(reader, L"YPosition", species->YPosition);
        ReadInt(reader, L"XPosition", species->XPosition);
        ReadInt(reader, L"YSize", species->YSize);
        ReadInt(reader, L"XSize", species->XSize);
        return true;
    });
    return true;
}

SpeciesInfo *CSS_Space::FindSpecies(int kind, const std::wstring &alias) const {
    CPtrArray *list = SpeciesList(kind);
    if (!list)
        return nullptr;
    // A linear search with an exact, case-sensitive match. The first of equal aliases wins, as it
    // does in the index, so both ways of looking up give the same species.
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        auto *s = static_cast<SpeciesInfo *>(list->GetAt(i));
        if (s->Alias == alias)
            return s;
    }
    return nullptr;
}

void CSS_Space::ReadObjectFunctionAttr(XmlReader &reader, SpeciesAliasIndex *index) {
    WalkElements(reader, L"ObjectFunctionAttr", [&] {
        std::wstring alias;
        if (!ReadString(reader, L"Species", alias))
            return;
        SpeciesInfo *species = FindSpeciesOf(*this, 2, alias, index);
        if (!species)
            return;
        ObjectFunctionAttr &f = species->Function;
        ReadInt(reader, L"Type", f.Type);
        ReadFloat(reader, L"GunShot", f.GunShot);
        ReadInt(reader, L"AccuracyType", f.AccuracyType);
        ReadFloat(reader, L"AccuracyParam", f.AccuracyParam);
        ReadInt(reader, L"BuckType", f.BuckType);
        ReadFloat(reader, L"BuckParam", f.BuckParam);
        ReadInt(reader, L"ChangeValue", f.ChangeValue);
        ReadFlag(reader, L"MultiPlayer", f.MultiPlayer);
        // Each parent list's entries by species (the first of each), made when first needed.
        std::unordered_map<std::wstring_view, ParentAttr *> parentsBySpecies[2];
        bool parentsIndexed[2] = {false, false};
        ForEachChild(reader, [&] {
            if (!reader.HasAttribute(L"Type") || !reader.HasAttribute(L"Species"))
                return true;
            const int type = IntOrZero(reader, L"Type");
            // ParentList must answer null for any type other than 0 and 1, because the type then
            // indexes the two arrays of two entries.
            CPtrArray *parents = f.ParentList(type);
            if (!parents)
                return true;
            std::wstring name;
            ReadString(reader, L"Species", name);
            const int attrId = IntOrZero(reader, L"AttrID");
            auto &bySpecies = parentsBySpecies[type];
            if (!parentsIndexed[type]) {
                for (INT_PTR i = 0; i < parents->GetSize(); ++i) {
                    auto *p = static_cast<ParentAttr *>(parents->GetAt(i));
                    // The keys are views into each entry's own Species string, not copies. They
                    // hold because the entries stay allocated and their Species is not changed
                    // while the map lives, which is for one ObjectFunctionAttr element.
                    bySpecies.emplace(p->Species, p);
                }
                parentsIndexed[type] = true;
            }
            // A species already in the list just gets the new AttrID, so repeating a parent does
            // not add it twice. The last AttrID given wins.
            if (const auto found = bySpecies.find(name); found != bySpecies.end()) {
                found->second->AttrID = attrId;
                return true;
            }
            auto *p = new ParentAttr;
            p->Type = type;
            p->AttrID = attrId;
            p->Species = std::move(name);
            parents->Add(p);
            // The key is taken from the entry after the move: a view of the local name would
            // dangle once this child is done.
            bySpecies.emplace(p->Species, p);
            return true;
        });
    });
}

void CSS_Space::ApplyBackTransform() {
    // Pairs the first render item of kind Back with the first Back item, whichever Back was just
    // read. When either is missing, the values stay on the item and nothing is drawn differently.
    CSR_RenderItem *render = Render.FindFirstOfKind(L"Back");
    if (!render || BackItems.IsEmpty())
        return;
    auto *back = static_cast<CSS_BackItem *>(BackItems[0]);
    const D3DXVECTOR3 position(back->XPosition, back->YPosition, back->ZPosition);
    // Scripts give angles in degrees and the placements take radians, so a YRotate of 90 becomes
    // about 1.5708.
    const D3DXVECTOR3 rotation(back->XRotate * kDegToRad, back->YRotate * kDegToRad,
                               back->ZRotate * kDegToRad);
    // A BSP world is moved through its first placement, so it must have at least one. A mesh has
    // no such root: each of its objects gets the same placement, which replaces the one it had.
    if (render->Format == MapFormat::BspVer3 && render->World) {
        render->World->Placements[0].Position = position;
        render->World->Placements[0].Rotation = rotation;
    }
    if (render->Mesh) {
        for (auto &obj : render->Mesh->Objects) {
            obj->Placement.Position = position;
            obj->Placement.Rotation = rotation;
        }
    }
}
