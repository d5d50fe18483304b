// How long the space's written script may be, kept as an upper bound as the space changes.
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "space/SpeciesInfo.h"
#include "space/XmlReader.h"
#include "base/format.h"
#include "win/window.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The widest "%f" of a float (sign, 39 digits, point, six decimals) and of "%d".
constexpr size_t kFloatWidth = 47;
constexpr size_t kIntWidth = 11;
// How much wider than now a written number may become: a float is at least "0.000000", an
// integer one digit, a truth value "true".
constexpr size_t kFloatDrift = kFloatWidth - 8;
constexpr size_t kIntDrift = kIntWidth - 1;
constexpr size_t kBoolDrift = 1;
// What one element of a document may add to the written script besides its texts: at most one
// record, with every number at its widest (an item's and the Back's with their start-up
// definitions). Elements that only hold others add nothing; a name not listed is given the most
// any record may take.
// `item` and `species` give the kind (0 Character, 1 NPC, 2 Object) of an item or species
// element, -1 for others.
struct ElementBound {
    std::wstring_view name;
    size_t bound;
    int item = -1, species = -1;
};
constexpr ElementBound kElementBounds[] = {
    {L"Character", 1280, 0},
    {L"NPC", 1280, 1},
    {L"Object", 1280, 2},
    {L"Back", 1024},
    {L"Attr", 128},
    {L"Animation", 1024},
    {L"Event", 512},
    {L"Condition", 384},
    {L"CharacterSpecies", 1024, -1, 0},
    {L"NpcSpecies", 1024, -1, 1},
    {L"ObjectSpecies", 1024, -1, 2},
    {L"ParentAttr", 128},
    {L"Dialog", 384},
    {L"Ctrl", 1024},
    {L"SkinMap", 192},
    {L"Variable", 192},
    {L"MiniMeInfo", 448},
    {L"Resource", 96},
    {L"FullScreen", 64},
    {L"AppCluster", 64},
    {L"SpaceInfo", 0},
    {L"ResourceEvent", 0},
    {L"VariableCluster", 0},
    {L"CharacterCluster", 0},
    {L"NpcCluster", 0},
    {L"ObjectCluster", 0},
    {L"AliasTagInfo", 0},
    {L"ObjectFunctionAttr", 0},
};
constexpr ElementBound kUnknownElement{L"", 2560};
// Each character of an attribute value is written at most once, escaped (at most 6 characters);
// a species' alias twice (in the species and in its function attributes).
constexpr size_t kTextFactor = 6;

// The entry of an element name, found among the names of its length (this runs for every
// element of every document read).
const ElementBound &BoundOf(std::wstring_view name) {
    constexpr size_t kLongest = 18;
    static const auto byLength = [] {
        std::array<std::vector<const ElementBound *>, kLongest + 1> lists;
        for (const ElementBound &e : kElementBounds)
            lists[e.name.size()].push_back(&e);
        return lists;
    }();
    if (name.size() <= kLongest)
        for (const ElementBound *e : byLength[name.size()])
            if (e->name == name)
                return *e;
    return kUnknownElement;
}

// An item's copy of one species attribute: "<Attr Id='%d' Value='%d'></Attr>\r\n".
constexpr size_t kItemAttrBound = 64;

size_t MostAttributes(const CPtrArray *species) {
    size_t most = 0;
    for (INT_PTR i = 0; species && i < species->GetSize(); ++i)
        most = std::max(most,
                        static_cast<size_t>(static_cast<const SpeciesInfo *>(species->GetAt(i))->Attributes.GetSize()));
    return most;
}

} // namespace

size_t CSS_Space::ScriptDrift() const {
    size_t drift = 0;
    const CPtrArray *const lists[] = {&CharacterItems, &NpcItems, &ObjectItems};
    for (int k = 0; k < 3; ++k) {
        // The most attributes a species of each alias gives an item.
        std::unordered_map<std::wstring_view, size_t> given;
        if (const CPtrArray *species = SpeciesList(k))
            for (INT_PTR i = 0; i < species->GetSize(); ++i) {
                auto *s = static_cast<const SpeciesInfo *>(species->GetAt(i));
                size_t &n = given[s->Alias];
                n = std::max(n, static_cast<size_t>(s->Attributes.GetSize()));
            }
        for (INT_PTR i = 0; i < lists[k]->GetSize(); ++i) {
            auto *item = static_cast<const CSS_ObjectItem *>(lists[k]->GetAt(i));
            const size_t held = static_cast<size_t>(item->Attributes.GetSize());
            // Positions, original positions, sizes and rotations; Show; the attribute values.
            drift += 12 * kFloatDrift + kBoolDrift + held * kIntDrift;
            const auto found = given.find(item->Species);
            if (found != given.end() && found->second > held)
                drift += (found->second - held) * kItemAttrBound;
        }
    }
    // The Back written: its place, Show, and the map type its loading names ("NORMAL_VER1").
    drift += BackItems.IsEmpty() ? 0 : 6 * kFloatDrift + kBoolDrift + 11;
    drift += 6 * kFloatDrift + kBoolDrift; // the mini view
    if (const SpeciesInfo *app = AppSpeciesInfo())
        drift += static_cast<size_t>(app->Attributes.GetSize()) * 3 * kIntDrift;
    for (INT_PTR d = 0; d < Dialogs.GetSize(); ++d) {
        auto *dialog = static_cast<const SpaceDialog *>(Dialogs[d]);
        drift += 8 * kIntDrift + kBoolDrift;
        // Place, size, range, colours and truth values of each control.
        drift += static_cast<size_t>(dialog->Controls.GetSize()) * (16 * kIntDrift + 12 * kBoolDrift);
    }
    return drift;
}

size_t CSS_Space::RecountScript() {
    const size_t exact = CountSpaceScript(this);
    ScriptBound = exact + ScriptDrift();
    return exact;
}

size_t CSS_Space::DocumentGrowth(XmlReader &reader) const {
    if (!reader.HasDocument())
        return 0;
    const sc::XmlDocument &doc = reader.Document();
    const std::vector<sc::XmlDocument::Node> &nodes = doc.Nodes();
    const std::vector<sc::XmlDocument::Attribute> &attributes = doc.Attributes();
    // Every character of every attribute value, once; a species' values once more below.
    size_t text = 0;
    for (const sc::XmlDocument::Attribute &a : attributes)
        text += a.valueLength;
    size_t growth = text * kTextFactor;
    size_t items[3] = {}, speciesAttributes[3] = {};
    // The entries of the last few names met, by where the name is stored: a parse that stores
    // each name once finds most elements here.
    struct Recent {
        uint32_t name = sc::XmlDocument::kNone;
        const ElementBound *entry = nullptr;
    } recent[4];
    size_t nextRecent = 0;
    const auto entryOf = [&](const sc::XmlDocument::Node &node) -> const ElementBound & {
        for (const Recent &r : recent)
            if (r.name == node.name)
                return *r.entry;
        const ElementBound &entry = BoundOf(doc.NameOf(node));
        recent[nextRecent++ % 4] = {node.name, &entry};
        return entry;
    };
    for (const sc::XmlDocument::Node &node : nodes) {
        if (node.kind != sc::XmlNodeKind::Element)
            continue;
        const ElementBound &element = entryOf(node);
        growth += element.bound;
        if (element.species >= 0)
            for (uint32_t a = node.firstAttribute; a < node.firstAttribute + node.attributeCount; ++a)
                growth += attributes[a].valueLength * kTextFactor;
        if (element.item >= 0) {
            ++items[element.item];
        } else if (element.name == L"Attr" && node.parent != sc::XmlDocument::kNone) {
            const int species = entryOf(nodes[node.parent]).species;
            if (species >= 0)
                ++speciesAttributes[species];
        }
    }
    // Each item takes its own copy of its species' attributes: an item of the document as many
    // as a species may have once it is read, every item the space holds the species attributes
    // the document may add.
    const CPtrArray *const held[] = {&CharacterItems, &NpcItems, &ObjectItems};
    for (int k = 0; k < 3; ++k) {
        const size_t most = MostAttributes(SpeciesList(k)) + speciesAttributes[k];
        growth += (items[k] * most + static_cast<size_t>(held[k]->GetSize()) * speciesAttributes[k]) *
                  kItemAttrBound;
    }
    return growth;
}

size_t CSS_Space::ItemGrowth(const CSS_ObjectItem &item, int speciesKind) const {
    size_t attributes = 0;
    if (const CPtrArray *species = SpeciesList(speciesKind))
        for (INT_PTR i = 0; i < species->GetSize(); ++i) {
            auto *s = static_cast<const SpeciesInfo *>(species->GetAt(i));
            if (s->Alias == item.Species)
                attributes = std::max(attributes, static_cast<size_t>(s->Attributes.GetSize()));
        }
    return BoundOf(L"Object").bound + (item.FileUrl.size() + item.Species.size() + item.Alias.size()) * kTextFactor +
           attributes * kItemAttrBound;
}

bool CSS_Space::ScriptMayGrow(size_t growth, const wchar_t *what) {
    if (!ScriptRoomFor(growth)) {
        const size_t exact = RecountScript();
        if (growth > MaxWrittenScript || exact > MaxWrittenScript - growth) {
            RefuseWrittenLength(what, exact + growth);
            return false;
        }
    }
    ScriptBound = ScriptBound > MaxWrittenScript ? ScriptBound : ScriptBound + growth;
    return true;
}

std::wstring CSS_Space::RefuseWrittenLength(const wchar_t *why, size_t length) const {
    const std::wstring figures = std::to_wstring(length) + L" characters written, at most " +
                                 std::to_wstring(MaxWrittenScript);
    return RefuseScript(why, figures);
}

std::wstring CSS_Space::RefuseScript(const wchar_t *why, const std::wstring &figures) {
    const std::wstring text = sc::Format(L"%s (%s).", why, figures.c_str());
    MessageBoxW(nullptr, text.c_str(), L"Stagecaster", MB_OK | MB_ICONWARNING);
    return L"SCRIPT TOO LARGE! (" + figures + L")";
}
