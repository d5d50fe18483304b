// Writing the whole space as one space script.
#include "space/CSS_BackItem.h"
#include "space/CSS_Space.h"
#include "space/ScriptRecords.h"
#include "space/ScriptValues.h"
#include "space/SpaceVariable.h"
#include "space/SpeciesInfo.h"
#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/SpaceEvent.h"
#include "base/textappender.h"
#include "xml/xmlescape.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using sc::TextAppender;
using namespace spacescript;

namespace {

std::wstring_view RenderMethodWord(int method) {
    switch (method) {
    case 0:
        return L"character";
    case 1:
        return L"cartoon";
    case 2:
        return L"pencil";
    default:
        return L"";
    }
}

std::wstring_view ShadowMethodWord(int method) {
    switch (method) {
    case 0:
        return L"general";
    case 1:
        return L"mirror";
    default:
        return L"";
    }
}

// Of two values, the one "%f" writes longer.
float LongerFixed(float a, float b) {
    if (a == b)
        return a;
    wchar_t one[sc::kFixedMaxChars + 1], other[sc::kFixedMaxChars + 1];
    return sc::FormatFixed(one, a) - one >= sc::FormatFixed(other, b) - other ? a : b;
}

void WriteSpeciesAttrs(TextAppender &w, const SpeciesInfo *species, bool escapeAlias) {
    for (INT_PTR i = 0; i < species->Attributes.GetSize(); ++i) {
        auto *a = static_cast<SpeciesAttr *>(species->Attributes[i]);
        Int(w, L"<Attr Id='", a->Id);
        w.Literal(L"' Alias='");
        if (escapeAlias)
            Escaped(w, a->Alias);
        else
            Text(w, a->Alias);
        Int(w, L"' InitValue='", a->InitValue);
        Int(w, L"' MinValue='", a->MinValue);
        Int(w, L"' MaxValue='", a->MaxValue);
        w.Literal(L"'></Attr>\r\n");
    }
}

// The key of an item of a kind word in a set of items.
uint64_t ItemKey(int kind, int id) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) | static_cast<uint32_t>(id);
}
// The word of each kind of item key, in their order: the Back, then the cluster items, as the
// kind table spells them. A record written for one kind has the word in its markup, written in
// one piece with it.
template <int Kind> constexpr auto MakeKindText() {
    static_assert(Kind >= 0 && Kind < 4);
    constexpr std::wstring_view word = sc::vocab::kItemKinds[Kind].word;
    JoinedText<word.size() + 1> out{};
    for (size_t i = 0; i < word.size(); ++i)
        out.text[i] = word[i];
    return out;
}
template <int Kind> inline constexpr auto kKindText = MakeKindText<Kind>();
template <int Kind> constexpr const auto &KindWord() {
    return kKindText<Kind>.text;
}

// Calls write with the kind (an index of the kind words) as a constant.
template <class Write> void WithKind(uint64_t kind, const Write &write) {
    switch (kind) {
    case 0:
        return write(std::integral_constant<int, 0>());
    case 1:
        return write(std::integral_constant<int, 1>());
    case 2:
        return write(std::integral_constant<int, 2>());
    default:
        return write(std::integral_constant<int, 3>());
    }
}

// True for the text of a word written in the code; compared in place, every character of the
// word's known length at once, as this runs once per definition.
template <size_t N> bool Is(const std::wstring &text, const wchar_t (&word)[N]) {
    if (text.size() != N - 1)
        return false;
    const wchar_t *const chars = text.data();
    uint32_t differ = 0;
    for (size_t i = 0; i < N - 1; ++i)
        differ |= static_cast<uint32_t>(chars[i]) ^ static_cast<uint32_t>(word[i]);
    return differ == 0;
}

// True when the sorted keys hold the key; `hint` is where it is looked for first and comes back
// past where it was found (the definitions read back come in the order of the items' keys).
bool HoldsKey(const std::vector<uint64_t> &keys, size_t &hint, uint64_t key) {
    if (hint < keys.size() && keys[hint] == key) {
        ++hint;
        return true;
    }
    const auto at = std::lower_bound(keys.begin(), keys.end(), key);
    hint = static_cast<size_t>(at - keys.begin());
    if (at == keys.end() || *at != key)
        return false;
    ++hint;
    return true;
}

// True for a definition exactly as a generated start-up definition reads back: the App's one-shot
// ON_START with one LoadItem action on an item and nothing else set. The item's key comes back.
bool IsStartUpLoad(const SpaceEvent *d, uint64_t &item) {
    if (d->SubId != 1 || !d->SourceStyle.Is(ItemKind::App) || d->SourceId != -1 || d->ParentId != -1 ||
        !Is(d->Flag, L"ON_START") || !d->MainParam.empty() || !d->SubParam.empty() || d->StartTime != 0 ||
        d->LinkEvent != 0 || d->Radius != -1.0f || !d->StartConditions.IsEmpty() ||
        !d->SuccessConditions.IsEmpty() || d->Animations.GetSize() != 1)
        return false;
    static const CSS_EventAnimation fresh;
    const auto *m = static_cast<const CSS_EventAnimation *>(d->Animations[0]);
    if (!Is(m->Method, L"LoadItem") || m->ParentId != -1 || m->AnimationId != -1 || !m->Alias.empty() ||
        !m->ParamType.empty() || !m->ParamSource.empty() || !m->MainParam.empty() || !m->TargetType.empty() ||
        !m->SubParam.empty() || !m->BoneAniParam.empty() || !m->CharacterAniUrl.empty() ||
        !m->ObjectAniUrl.empty() || !m->MediaUrl.empty() || !m->ParticleUrl.empty() ||
        !m->TextureUrl.empty() || m->TextureAnimation || m->TransformX != fresh.TransformX ||
        m->TransformY != fresh.TransformY || m->TransformZ != fresh.TransformZ || m->SizeX != fresh.SizeX ||
        m->SizeY != fresh.SizeY || m->SizeZ != fresh.SizeZ || m->RotateX != fresh.RotateX ||
        m->RotateY != fresh.RotateY || m->RotateZ != fresh.RotateZ || m->AttrID != fresh.AttrID ||
        m->AttrValue != fresh.AttrValue || m->VariableId != fresh.VariableId || m->SkinLeft != 0 ||
        m->SkinTop != 0 || m->SkinRight != 0 || m->SkinBottom != 0 || m->SelectType != 0)
        return false;
    // The items' kinds are numbered as the kind words, the Back first.
    if (!m->TargetStyle.Has(sc::vocab::kSpaceItem))
        return false;
    item = ItemKey(sc::vocab::KindCode(m->TargetStyle.Kind()), m->TargetId);
    return true;
}

// The most an item record takes besides its texts and attributes: the kind word (9) twice, 12
// floats at their widest (12 * kFloatFixedMaxChars = 564), 3 truth values (15), the Id (11) and
// under 260 characters of markup.
constexpr size_t kItemBound = 1024;
// One of its attributes: "<Attr Id='%d' Value='%d'></Attr>\r\n" (52 at most).
constexpr size_t kItemAttrBound = 64;

// Inlined where it is called, so that a RecordWriter's position stays in a register.
template <int Kind, class W> inline void WriteItem(W &w, const CSS_ObjectItem &item, bool counting) {
    static constexpr auto kOpen = Join(L"<", KindWord<Kind>(), L" Id='");
    static constexpr auto kClose = Join(L"</", KindWord<Kind>(), L">\r\n");
    Int(w, kOpen.text, item.Id);
    Escaped(w, L"' Species='", item.Species);
    Escaped(w, L"' Alias='", item.Alias);
    Bool(w, L"' SpaceItem='", item.SpaceItem);
    Escaped(w, L"' FileUrl='", item.FileUrl);
    Real(w, L"' XPosition='", item.XPosition);
    Real(w, L"' YPosition='", item.YPosition);
    Real(w, L"' ZPosition='", item.ZPosition);
    if (counting) {
        // The write reports the item positions first, which may set OrgX/OrgY to X/Y (the
        // scroll is then 0): the count takes the longer of the two.
        Real(w, L"' OrgXPosition='", LongerFixed(item.OrgXPosition, item.XPosition + 0.0f));
        Real(w, L"'  OrgYPosition='", LongerFixed(item.OrgYPosition, item.YPosition + 0.0f));
    } else {
        Real(w, L"' OrgXPosition='", item.OrgXPosition);
        Real(w, L"'  OrgYPosition='", item.OrgYPosition);
    }
    Real(w, L"' OrgZPosition='", item.OrgZPosition);
    Real(w, L"' XSize='", item.XSize);
    Real(w, L"' YSize='", item.YSize);
    Real(w, L"' ZSize='", item.ZSize);
    Real(w, L"' XRotate='", item.XRotate);
    Real(w, L"' YRotate='", item.YRotate);
    Real(w, L"' ZRotate='", item.ZRotate);
    Bool(w, L"' Show='", item.Show != 0);
    w.Literal(L"'>\r\n");
    for (INT_PTR a = 0; a < item.Attributes.GetSize(); ++a) {
        const auto *attr = static_cast<const ItemAttribute *>(item.Attributes[a]);
        Int(w, L"<Attr Id='", attr->Id);
        Int(w, L"' Value='", attr->Value);
        w.Literal(L"'></Attr>\r\n");
    }
    w.Literal(kClose.text);
}

// The start-up definition made for each item: markup of under 300 characters, the kind word and
// two numbers.
constexpr size_t kStartEventBound = 512;

template <int Kind, class W> inline void WriteStartEvent(W &w, int id, int target) {
    static constexpr auto kAction =
        Join(L"' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
             L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='",
             KindWord<Kind>(), L"' TargetId='");
    Int(w, L"<Event Id='", id);
    Int(w, kAction.text, target);
    w.Literal(L"' ParentId='-1' Alias='' AnimationId='-1' MainParam='' SubParam=''>\r\n</Animation>\r\n"
              L"</Event>\r\n");
}

// Writes the items of a cluster of the kind `Kind` (an index of the kind words) and adds their keys
// to `keys`.
template <int Kind>
void WriteItems(TextAppender &w, const CPtrArray &items, bool counting, std::vector<uint64_t> &keys) {
    const INT_PTR count = items.GetSize();
    const void *const *list = items.GetData();
    for (INT_PTR i = 0; i < count; ++i) {
        const auto *it = static_cast<const CSS_ObjectItem *>(list[i]);
        keys.push_back(ItemKey(Kind, it->Id));
        const size_t bound = kItemBound + kItemAttrBound * static_cast<size_t>(it->Attributes.GetSize()) +
                             EscapedBound(it->Species) + EscapedBound(it->Alias) + EscapedBound(it->FileUrl);
        WriteRecord(w, bound, [&](auto &out) { WriteItem<Kind>(out, *it, counting); });
    }
}

// Writes a cluster of items of the kind `kindCode` (1 to 3 of the kind words) and adds the
// keys of its items to `keys`.
void WriteCluster(TextAppender &w, std::wstring_view cluster, std::wstring_view speciesElement, int kindCode,
                  const CPtrArray *species, const CPtrArray &items, bool objectFunctions, bool counting,
                  std::vector<uint64_t> &keys) {
    w.Char(L'<');
    w.Append(cluster);
    w.Literal(L">\r\n");
    for (INT_PTR i = 0; species && i < species->GetSize(); ++i) {
        auto *s = static_cast<SpeciesInfo *>(species->GetAt(i));
        w.Char(L'<');
        w.Append(speciesElement);
        Text(w, L" Alias='", s->Alias);
        Real(w, L"' SensorRadius='", s->SensorRadius);
        Text(w, L"'>\r\n<AliasTagInfo FontName='", s->FontName);
        Int(w, L"' FontSize='", s->FontSize);
        Bool(w, L"' FontBold='", s->FontBold);
        Bool(w, L"' Show='", s->Show);
        Int(w, L"' Align='", s->Align);
        Int(w, L"' FontColor='", s->FontColor);
        Int(w, L"' YPosition='", s->YPosition);
        Int(w, L"' XPosition='", s->XPosition);
        Int(w, L"' YSize='", s->YSize);
        Int(w, L"' XSize='", s->XSize);
        w.Literal(L"'></AliasTagInfo>");
        WriteSpeciesAttrs(w, s, true);
        w.Literal(L"</");
        w.Append(speciesElement);
        w.Literal(L">\r\n");
        if (objectFunctions) {
            const ObjectFunctionAttr &f = s->Function;
            Text(w, L"<ObjectFunctionAttr Species='", s->Alias);
            Int(w, L"' Type='", f.Type);
            Real(w, L"' GunShot='", f.GunShot);
            Int(w, L"' AccuracyType='", f.AccuracyType);
            Real(w, L"' AccuracyParam='", f.AccuracyParam);
            Int(w, L"' BuckType='", f.BuckType);
            Real(w, L"' BuckParam='", f.BuckParam);
            Int(w, L"' ChangeValue='", f.ChangeValue);
            Bool(w, L"' MultiPlayer='", f.MultiPlayer == 1);
            w.Literal(L"'>");
            for (int list = 0; list < 2; ++list) {
                const CPtrArray *parents = f.ParentList(list);
                for (INT_PTR p = 0; parents && p < parents->GetSize(); ++p) {
                    auto *pa = static_cast<ParentAttr *>(parents->GetAt(p));
                    Int(w, L"<ParentAttr Type='", pa->Type);
                    Text(w, L"' Species='", pa->Species);
                    Int(w, L"' AttrID='", pa->AttrID);
                    w.Literal(L"'></ParentAttr>");
                }
            }
            w.Literal(L"</ObjectFunctionAttr>");
        }
    }
    if (kindCode == 1)
        WriteItems<1>(w, items, counting, keys);
    else if (kindCode == 2)
        WriteItems<2>(w, items, counting, keys);
    else
        WriteItems<3>(w, items, counting, keys);
    w.Literal(L"</");
    w.Append(cluster);
    w.Literal(L">\r\n");
}

// The whole script of a space, as it stands (the writing's item report and scroll reset are the
// callers'). `counting`: only its length is wanted, for a space whose item report has not run.
void WriteScript(const CSS_Space &s, TextAppender &w, bool complete, bool counting = false);

// What every write does first: the scroll goes back to 0 and the item positions are reported.
void BeginWriting(CSS_Space &s) {
    s.Render.SpaceScrollX = s.Render.SpaceScrollY = s.Render.SpaceScrollZ = 0;
    s.ReportItemPositions();
}

// The usual length of the parts of a record besides its texts: an item record with its numbers
// at their usual width, one of its attributes, the start-up definition written for an item, an
// event definition, a variable.
constexpr size_t kUsualItem = 340, kUsualItemAttr = 34, kUsualStartEvent = 290, kUsualEvent = 800,
                 kUsualVariable = 150;

// The length the script of the space is expected to take, from what its records hold: room made
// for it at once is not copied again and again as the text grows, and is not much larger than the
// text (a room larger than the text is never touched past it, but its size stays asked for while
// the room is kept). Start-up definitions read back take no room of their own: the writer makes
// them again with their items.
size_t ExpectedLength(const CSS_Space &s) {
    size_t length = 4096 + kUsualStartEvent; // the sections' markup and the Back's definition
    for (const CPtrArray *cluster : {&s.CharacterItems, &s.NpcItems, &s.ObjectItems}) {
        const void *const *list = cluster->GetData();
        for (INT_PTR i = 0; i < cluster->GetSize(); ++i) {
            const auto *it = static_cast<const CSS_ObjectItem *>(list[i]);
            length += kUsualItem + kUsualStartEvent + it->Species.size() + it->Alias.size() + it->FileUrl.size() +
                      kUsualItemAttr * static_cast<size_t>(it->Attributes.GetSize());
        }
    }
    const void *const *events = s.Events.GetData();
    for (INT_PTR i = 0; i < s.Events.GetSize(); ++i) {
        const auto *d = static_cast<const SpaceEvent *>(events[i]);
        if (d->Animations.GetSize() != 1 || !Is(d->Flag, L"ON_START"))
            length += kUsualEvent;
    }
    length += kUsualVariable * static_cast<size_t>(s.Variables.GetSize());
    return length + length / 16;
}

} // namespace

void CSS_Space::BuildSpaceScript(CSS_Space *space, std::wstring &out, bool complete) {
    if (!space || (space->BackItems.IsEmpty() && !complete))
        return;
    BeginWriting(*space);
    if (space->Released)
        return; // let go from inside the item report
    out.reserve(out.size() + ExpectedLength(*space));
    TextAppender w(out);
    WriteScript(*space, w, complete);
}

std::wstring_view CSS_Space::WriteSpaceScript(CSS_Space *space) {
    if (!space || space->BackItems.IsEmpty())
        return std::wstring_view();
    BeginWriting(*space);
    if (space->Released)
        return std::wstring_view();
    {
        // A text written before gives the length to expect without a walk over the records.
        const size_t last = space->ScriptRoom.LastLength();
        TextAppender w(space->ScriptRoom, last ? last + last / 16 : ExpectedLength(*space));
        WriteScript(*space, w, false);
    }
    return space->ScriptRoom.View();
}

void CSS_Space::SnapshotSpaceScript(CSS_Space *space, std::wstring &out) {
    if (!space)
        return;
    TextAppender w(out);
    WriteScript(*space, w, true);
}

size_t CSS_Space::CountSpaceScript(CSS_Space *space) {
    size_t length = 0;
    if (space) {
        TextAppender w(length);
        WriteScript(*space, w, false, true);
    }
    return length;
}

namespace {

void WriteScript(const CSS_Space &s, TextAppender &w, bool complete, bool counting) {
    const size_t items =
        static_cast<size_t>(s.CharacterItems.GetSize() + s.NpcItems.GetSize() + s.ObjectItems.GetSize());

    Text(w, L"<SpaceInfo>\r\n<Resource StyleAlias='", s.RenderStyle());
    w.Literal(L"' RenderMethod='");
    w.Append(RenderMethodWord(s.Render.RenderMethod));
    w.Literal(L"' ShadowMethod='");
    w.Append(ShadowMethodWord(s.Render.ShadowMethod));
    Int(w, L"' SpaceWidth='", s.Render.SpaceWidth);
    Int(w, L"' SpaceHeight='", s.Render.SpaceHeight);
    w.Literal(L"'>\r\n");
    if (!s.AppSpeciesList().IsEmpty()) {
        w.Literal(L"<AppCluster Alias='Stagecaster App'>");
        if (SpeciesInfo *app = s.AppSpeciesInfo())
            WriteSpeciesAttrs(w, app, false);
        w.Literal(L"</AppCluster>");
    }
    Int(w, L"<FullScreen XSize='", s.FullScreenWidth());
    Int(w, L"' YSize='", s.FullScreenHeight());
    Int(w, L"' ColorBit='", s.FullScreenBits());
    w.Literal(L"'>\r\n</FullScreen>\r\n");
    auto *back = s.BackItems.IsEmpty() ? nullptr : static_cast<CSS_BackItem *>(s.BackItems[0]);
    if (back) {
        Text(w, L"<Back MapType='", back->MapType);
        Int(w, L"' Id='", back->Id);
        Escaped(w, L"' Species='", back->Species);
        Escaped(w, L"' Alias='", back->Alias);
        Escaped(w, L"' FileUrl='", back->MapFile);
        Real(w, L"' XPosition='", back->XPosition);
        Real(w, L"' YPosition='", back->YPosition);
        Real(w, L"' ZPosition='", back->ZPosition);
        Real(w, L"' XRotate='", back->XRotate);
        Real(w, L"' YRotate='", back->YRotate);
        Real(w, L"' ZRotate='", back->ZRotate);
        Bool(w, L"' Show='", back->Show != 0);
        w.Literal(L"'>\r\n</Back>\r\n");
    }
    // The keys of the items written, in their order (their start-up definitions follow it).
    std::vector<uint64_t> written;
    written.reserve(items + 1);
    if (back)
        written.push_back(ItemKey(0, back->Id));
    WriteCluster(w, ClusterElement(ItemKind::Character), SpeciesElement(ItemKind::Character), 1,
                 s.SpeciesList(0), s.CharacterItems, false, counting, written);
    WriteCluster(w, ClusterElement(ItemKind::NPC), SpeciesElement(ItemKind::NPC), 2, s.SpeciesList(1),
                 s.NpcItems, false, counting, written);
    WriteCluster(w, ClusterElement(ItemKind::Object), SpeciesElement(ItemKind::Object), 3, s.SpeciesList(2),
                 s.ObjectItems, true, counting, written);
    WriteDialogs(w, s.Dialogs);
    w.Literal(L"</Resource>\r\n<ResourceEvent>\r\n");
    // A start-up definition read back from an earlier script, not yet run, is the one the writer
    // makes again for its item below: it is written once, so that saving a space read from a
    // saved script gives that script again instead of one more definition per item.
    // The generated App definitions take Ids above every event definition written.
    std::vector<uint64_t> sorted; // the keys written, sorted, when they are not in order already
    const std::vector<uint64_t> *loaded = nullptr;
    size_t hint = 0;
    int next = 1;
    const INT_PTR count = s.Events.GetSize();
    const void *const *events = std::as_const(s.Events).GetData();
    std::vector<bool> regenerated(static_cast<size_t>(count), false);
    for (INT_PTR i = 0; i < count; ++i) {
        const auto *d = static_cast<const SpaceEvent *>(events[i]);
        uint64_t item = 0;
        if (IsStartUpLoad(d, item)) {
            if (!loaded) {
                loaded = &written;
                if (!std::is_sorted(written.begin(), written.end())) {
                    sorted = written;
                    std::sort(sorted.begin(), sorted.end());
                    loaded = &sorted;
                }
            }
            if (HoldsKey(*loaded, hint, item)) {
                regenerated[static_cast<size_t>(i)] = true;
                continue;
            }
        }
        if (d->Id >= next && d->Id < INT_MAX)
            next = d->Id + 1;
    }
    for (const uint64_t key : written) {
        const auto id = static_cast<int>(static_cast<uint32_t>(key));
        WithKind(key >> 32, [&](auto kind) {
            WriteRecord(w, kStartEventBound, [&](auto &out) { WriteStartEvent<kind()>(out, next, id); });
        });
        ++next;
    }
    WriteEvents(w, s.Events, regenerated, complete);
    Bool(w, L"</ResourceEvent>\r\n<MiniMeInfo Show='", s.MiniViewShown());
    Real(w, L"' XPosition='", s.MiniMePosition().x);
    Real(w, L"' YPosition='", s.MiniMePosition().y);
    Real(w, L"' ZPosition='", s.MiniMePosition().z);
    Real(w, L"' XSize='", s.MiniMeSize().x);
    Real(w, L"' YSize='", s.MiniMeSize().y);
    Real(w, L"' ZSize='", s.MiniMeSize().z);
    w.Literal(L"'></MiniMeInfo><VariableCluster>\r\n");
    // The closing variable deletes, on reading, every variable from its Id on: it must lie
    // above the largest Id written (not the last one's), or reading the script back would
    // delete variables it holds.
    int largest = 0;
    for (INT_PTR i = 0; i < s.Variables.GetSize(); ++i) {
        auto *v = static_cast<SpaceVariable *>(s.Variables[i]);
        Int(w, L"<Variable Id='", v->Id);
        Text(w, L"' Alias='", v->Alias);
        Int(w, L"' SourceId='", v->SourceId);
        Int(w, L"' ParentId='", v->ParentId);
        Text(w, L"' TargetType='", v->TargetType.Word());
        Text(w, L"' Species='", v->Species);
        Text(w, L"' AniUrl='", v->AniUrl);
        w.Literal(L"'></Variable>");
        largest = std::max(largest, v->Id);
    }
    Int(w, L"<Variable Id='", static_cast<int>(-(static_cast<long long>(largest) + 1)));
    w.Literal(L"' Alias='' SourceId='-1' ParentId='-1' TargetType='' Species='' AniUrl=''></Variable>"
              L"</VariableCluster></SpaceInfo>\r\n");
}

} // namespace
