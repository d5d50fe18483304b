/*
 * Stores edited attributes in the document, builds the XML text that describes them, and strips
 * event conditions that refer to a given attribute. Storing copies the working record into the
 * document's lists and numbers the attributes from 1 in list order, so an Id can change when an
 * earlier attribute is gone. The two drop functions work on one event action at a time, one for
 * the side that starts it and one for the targets of its animations.
 */
#include "SpeciesMessages.h"

#include "FormatText.h"
#include "XmlReader.h"
#include "vocab/ItemKinds.h"

namespace rw {

namespace {

// The row of the actor kind of species list k (0 Character, 1 NPC, 2 Object).
const sc::vocab::ItemKindRow &Actor(int k) {
    // The lookup result is dereferenced directly, so `k` must be 0 to 2; callers check their index
    // or pass number first.
    return *sc::vocab::FindItemKind(sc::vocab::ActorKindAt(k));
}

std::wstring Esc(const std::wstring &text) {
    return EscapeXmlText(text);
}

double D(float v) {
    return static_cast<double>(v);
}

const wchar_t *TrueFalse(bool on) {
    return on ? L"true" : L"false";
}

// Erases the conditions whose source or target attribute is `id`, as `source` selects. Walking
// from the back keeps the indexes still to visit valid: with matches at 1 and 2, erasing 2 leaves
// 1 in place, whereas a forward walk would step over the second match.
void RemoveConditions(std::vector<std::unique_ptr<ConditionRecord>> &list, bool source, int id) {
    for (int i = std::ssize(list) - 1; i >= 0; --i)
        if ((source ? list[i]->SourceAttrID : list[i]->TargetAttrID) == id)
            list.erase(list.begin() + i);
}

} // namespace

// Updates the species named `alias` in the list of its kind, or appends a new one, and returns its
// XML. The App kind goes to StoreAppAttributes; a kind without a species list gives an empty
// string and changes nothing.
std::wstring StoreSpeciesAttributes(SpaceDocument &doc, sc::vocab::ItemKind kind, const std::wstring &alias,
                                    SpeciesInfo &info) {
    if (kind == sc::vocab::ItemKind::App)
        return StoreAppAttributes(doc, info);
    const int k = sc::vocab::SpeciesIndex(kind);
    if (k < 0)
        return std::wstring();
    std::vector<std::unique_ptr<SpeciesInfo>> &list = *doc.SpeciesSets[k];
    // Set before the copy below, so that the stored record carries the alias it will be looked up
    // by next time.
    info.Alias = alias;
    SpeciesInfo *s = nullptr;
    for (const auto &candidate : list)
        if (candidate->Alias == alias) {
            s = candidate.get();
            break;
        }
    if (!s) {
        s = new SpeciesInfo;
        list.emplace_back(s);
    }
    // `info` may itself be the stored record, and then there is nothing to copy.
    if (s != &info)
        *s = info;
    const sc::vocab::ItemKindRow &n = Actor(k);
    std::wstring out =
        FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s>\r\n<%s Alias='%s' SensorRadius='%f'>\r\n",
                   n.cluster.data(), n.species.data(), Sz(Esc(alias)), D(s->SensorRadius));
    const AliasTagInfo &tag = s->AliasTagInfo;
    out += FormatText(L"<AliasTagInfo FontName='%s' FontSize='%d' FontBold='%s' Show='%s' Align='%d' "
                      L"FontColor='%d' YPosition='%d' XPosition='%d' YSize='%d' XSize='%d'></AliasTagInfo>",
                      Sz(Esc(tag.FontName)), tag.FontSize, TrueFalse(tag.FontBold != 0), TrueFalse(tag.Show),
                      tag.Align, tag.FontColor, tag.YPosition, tag.XPosition, tag.YSize, tag.XSize);
    const wchar_t attrFormat[] =
        L"<Attr Id='%d' Alias='%s' InitValue='%d' MinValue='%d' MaxValue='%d' ></Attr>\r\n";
    int i = 0;
    for (const auto &a : s->Attrs) {
        // The new Ids go into the stored record as well as the text, so the two agree.
        a->Id = ++i;
        out += FormatText(attrFormat, a->Id, Sz(Esc(a->Alias)), a->InitValue, a->MinValue, a->MaxValue);
    }
    // A closing entry follows the real attributes, with the negative of the next free Id: three
    // attributes give -4, none gives -1.
    out += FormatText(attrFormat, -(i + 1), L"", -1, -1, -1);
    out += FormatText(L"</%s>\r\n", n.species.data());
    // Only Object species write an item function, with its Character and NPC parent entries.
    if (k == 2) {
        const ObjectFunctionAttr &f = s->ObjectFunctionAttr;
        out +=
            FormatText(L"<ObjectFunctionAttr Species='%s' Type='%d' GunShot='%f' AccuracyType='%d' "
                       L"AccuracyParam='%f' BuckType='%d' BuckParam='%f' ChangeValue='%d' MultiPlayer='%s'>",
                       Sz(Esc(alias)), f.Type, D(f.GunShot), f.AccuracyType, D(f.AccuracyParam), f.BuckType,
                       D(f.BuckParam), f.ChangeValue, TrueFalse(f.MultiPlayer));
        for (int t = 0; t < 2 && t < std::ssize(f.ParentAttrs); ++t)
            for (const auto &e : *f.ParentAttrs[t])
                out += FormatText(L"<ParentAttr Type='%d' Species='%s' AttrID='%d'></ParentAttr>", e->Type,
                                  Sz(Esc(e->Species)), e->AttrID);
        out += L"</ObjectFunctionAttr>";
    }
    out += FormatText(L"</%s>\r\n</Resource>\r\n</SpaceInfo>", n.cluster.data());
    return out;
}

// Copies `info` over the first App record if there is one; the XML is built from `info` and
// returned either way.
std::wstring StoreAppAttributes(SpaceDocument &doc, SpeciesInfo &info) {
    if (!doc.AppAttributeSet.empty() && !doc.AppAttributeSet[0]->empty()) {
        SpeciesInfo *app = RecordAt(*doc.AppAttributeSet[0], 0);
        if (app != &info)
            *app = info;
    }
    std::wstring out =
        FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Alias='Stagecaster App'>", L"AppCluster");
    const wchar_t attrFormat[] =
        L"<Attr Id='%d' Alias='%s' InitValue='%d' MinValue='%d' MaxValue='%d'></Attr>\r\n";
    int i = 0;
    for (const auto &a : info.Attrs) {
        a->Id = ++i;
        out += FormatText(attrFormat, a->Id, Sz(Esc(a->Alias)), a->InitValue, a->MinValue, a->MaxValue);
    }
    out += FormatText(attrFormat, -(i + 1), L"Default", -1, -1, -1);
    out += FormatText(L"</%s>\r\n</Resource>\r\n</SpaceInfo>", L"AppCluster");
    return out;
}

// Passes 1 to 3 stand for species lists 0 to 2, so pass 2 handles NPC. The action must start from
// an actor of that kind, and that actor must belong to species `alias`. True means the action
// matched, even if no condition used `id`.
bool DropSourceAttrConditions(const SpaceDocument &doc, int pass, EventRecord &action,
                              sc::vocab::ItemKind kind, const std::wstring &alias, int id) {
    if (pass < 1 || pass > 3 || kind != Actor(pass - 1).kind || !action.SourceStyle.Is(Actor(pass - 1).kind))
        return false;
    // The action knows its source only by Id, so the species has to be found through the actor in
    // the document.
    for (const auto &item : doc.SpaceItems(Actor(pass - 1).kind))
        if (item->Id == action.SourceId && item->Species == alias) {
            RemoveConditions(action.StartConditions, true, id);
            RemoveConditions(action.SuccessConditions, true, id);
            return true;
        }
    return false;
}

// The counterpart for targets: the species is compared with the SubParam of each animation, so no
// actor lookup is needed.
bool DropTargetAttrConditions(int pass, EventRecord &action, sc::vocab::ItemKind kind,
                              const std::wstring &alias, int id) {
    if (pass < 1 || pass > 3 || kind != Actor(pass - 1).kind)
        return false;
    for (const auto &a : action.Animations)
        if (a->TargetStyle.Is(Actor(pass - 1).kind) && a->SubParam == alias) {
            RemoveConditions(action.StartConditions, false, id);
            RemoveConditions(action.SuccessConditions, false, id);
            // One matching animation is enough, since the removal has already gone through both
            // condition lists completely.
            return true;
        }
    return false;
}

} // namespace rw
