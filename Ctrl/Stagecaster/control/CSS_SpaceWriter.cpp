// Writing the whole space as one space script.
#include "control/CSS_BackItem.h"
#include "control/CSS_Space.h"
#include "control/ScriptValues.h"
#include "control/SpaceVariable.h"
#include "control/SpeciesInfo.h"
#include "control/SkinMapEntry.h"
#include "control/SpaceCtrl.h"
#include "control/SpaceDialog.h"
#include "control/XmlEscape.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/SpaceEvent.h"
#include "base/format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

using sc::AppendFormat;
using script::TrueFalse;

namespace {

const wchar_t *RenderMethodWord(int method) {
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

const wchar_t *ShadowMethodWord(int method) {
    switch (method) {
    case 0:
        return L"general";
    case 1:
        return L"mirror";
    default:
        return L"";
    }
}

void WriteSpeciesAttrs(std::wstring &out, const SpeciesInfo *species, bool escapeAlias) {
    for (INT_PTR i = 0; i < species->Attributes.GetSize(); ++i) {
        auto *a = static_cast<SpeciesAttr *>(species->Attributes[i]);
        AppendFormat(out, L"<Attr Id='%d' Alias='%s' InitValue='%d' MinValue='%d' MaxValue='%d'></Attr>\r\n",
                     a->Id, escapeAlias ? XmlEscape(a->Alias) : a->Alias, a->InitValue, a->MinValue,
                     a->MaxValue);
    }
}

// The event definitions with their conditions and actions. Every string is escaped, also those
// the script format would let through raw: one apostrophe in a flag or method name would
// otherwise make the whole script unreadable.
void WriteEvents(std::wstring &out, const CPtrArray &events, const std::vector<bool> &regenerated,
                 bool complete) {
    for (INT_PTR i = 0; i < events.GetSize(); ++i) {
        if (regenerated[static_cast<size_t>(i)])
            continue;
        auto *d = static_cast<const SpaceEvent *>(events[i]);
        AppendFormat(out,
                     L"<Event Id='%d' SubId='%d' SourceStyle='%s' SourceId='%d' ParentId='%d' Flag='%s' "
                     L"MainParam='%s' SubParam='%s' StartTime='%f' LinkEvent='%d' Radius='%f'>\r\n",
                     d->Id, d->SubId, XmlEscape(d->SourceStyle), d->SourceId, d->ParentId, XmlEscape(d->Flag),
                     XmlEscape(d->MainParam), XmlEscape(d->SubParam), static_cast<double>(d->StartTime),
                     d->LinkEvent, d->Radius);
        const std::pair<int, const CPtrArray *> lists[] = {{1, &d->StartConditions},
                                                           {2, &d->SuccessConditions}};
        for (auto &[flag, list] : lists)
            for (INT_PTR c = 0; c < list->GetSize(); ++c) {
                auto *k = static_cast<const EventCondition *>(list->GetAt(c));
                AppendFormat(
                    out,
                    L"<Condition Flag='%d' Id='%d' SourceAttr='%s' SourceAttrID='%d' SourceFlag='%s' "
                    L"SourceValue='%d' TargetAttr='%s' TargetAttrID='%d' TargetFlag='%s' "
                    L"TargetValue='%d'></Condition>\r\n",
                    flag, static_cast<int>(c + 1), XmlEscape(k->SourceAttr), k->SourceAttrID,
                    XmlEscape(k->SourceFlag), k->SourceValue, XmlEscape(k->TargetAttr), k->TargetAttrID,
                    XmlEscape(k->TargetFlag), k->TargetValue);
            }
        for (INT_PTR a = 0; a < d->Animations.GetSize(); ++a) {
            auto *m = static_cast<const CSS_EventAnimation *>(d->Animations[a]);
            AppendFormat(
                out,
                L"<Animation Method='%s' TargetStyle='%s' TargetId='%d' ParentId='%d' AnimationId='%d' "
                L"ParamType='%s' ParamSource='%s' MainParam='%s' SubParam='%s' BoneAniParam='%s' "
                L"CharacterAniUrl='%s' ObjectAniUrl='%s' TransformX='%f'  TransformY='%f' "
                L"TransformZ='%f' AttrID='%d' AttrValue='%d' MediaUrl='%s' ParticleUrl='%s' "
                L"TextureUrl='%s' VariableId='%d' TargetType='%s' SelectType='%s' SkinLeft='%d' "
                L"SkinTop='%d' SkinRight='%d' SkinBottom='%d'></Animation>",
                XmlEscape(m->Method), XmlEscape(m->TargetStyle), m->TargetId, m->ParentId, m->AnimationId,
                XmlEscape(m->ParamType), XmlEscape(m->ParamSource), XmlEscape(m->MainParam),
                XmlEscape(m->SubParam), XmlEscape(m->BoneAniParam), XmlEscape(m->CharacterAniUrl),
                XmlEscape(m->ObjectAniUrl), m->TransformX, m->TransformY, m->TransformZ, m->AttrID,
                m->AttrValue, XmlEscape(m->MediaUrl), XmlEscape(m->ParticleUrl), XmlEscape(m->TextureUrl),
                m->VariableId, XmlEscape(m->TargetType), m->SelectType ? L"true" : L"", m->SkinLeft,
                m->SkinTop, m->SkinRight, m->SkinBottom);
            if (complete) {
                // The host-given transform of the action, which the reader takes and the
                // script for hosts leaves out.
                out.resize(out.size() - 13); // before "></Animation>"
                AppendFormat(out,
                             L" SizeX='%f' SizeY='%f' SizeZ='%f' RotateX='%f' RotateY='%f' RotateZ='%f'>"
                             L"</Animation>",
                             m->SizeX, m->SizeY, m->SizeZ, m->RotateX, m->RotateY, m->RotateZ);
            }
        }
        out += L"</Event>";
    }
}

// The key of an item of a kind word in a set of items.
uint64_t ItemKey(int kind, int id) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) | static_cast<uint32_t>(id);
}

// True for a definition exactly as a generated start-up definition reads back: the App's one-shot
// ON_START with one LoadItem action on an item and nothing else set. The item's key comes back.
bool IsStartUpLoad(const SpaceEvent *d, uint64_t &item) {
    if (d->SubId != 1 || d->SourceStyle != L"App" || d->SourceId != -1 || d->ParentId != -1 ||
        d->Flag != L"ON_START" || !d->MainParam.empty() || !d->SubParam.empty() || d->StartTime != 0 ||
        d->LinkEvent != 0 || d->Radius != -1.0f || !d->StartConditions.IsEmpty() ||
        !d->SuccessConditions.IsEmpty() || d->Animations.GetSize() != 1)
        return false;
    static const CSS_EventAnimation fresh;
    const auto *m = static_cast<const CSS_EventAnimation *>(d->Animations[0]);
    if (m->Method != L"LoadItem" || m->ParentId != -1 || m->AnimationId != -1 || !m->Alias.empty() ||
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
    static const wchar_t *const kKinds[] = {L"Back", L"Character", L"NPC", L"Object"};
    for (int k = 0; k < 4; ++k)
        if (m->TargetStyle == kKinds[k]) {
            item = ItemKey(k, m->TargetId);
            return true;
        }
    return false;
}

void WriteCluster(std::wstring &out, const wchar_t *cluster, const wchar_t *speciesElement,
                  const wchar_t *kind, const CPtrArray *species, const CPtrArray &items,
                  bool objectFunctions) {
    AppendFormat(out, L"<%s>\r\n", cluster);
    for (INT_PTR i = 0; species && i < species->GetSize(); ++i) {
        auto *s = static_cast<SpeciesInfo *>(species->GetAt(i));
        AppendFormat(out, L"<%s Alias='%s' SensorRadius='%f'>\r\n", speciesElement, s->Alias,
                     s->SensorRadius);
        AppendFormat(out,
                     L"<AliasTagInfo FontName='%s' FontSize='%d' FontBold='%s' Show='%s' Align='%d' "
                     L"FontColor='%d' YPosition='%d' XPosition='%d' YSize='%d' XSize='%d'></AliasTagInfo>",
                     s->FontName, s->FontSize, TrueFalse(s->FontBold), TrueFalse(s->Show), s->Align,
                     s->FontColor, s->YPosition, s->XPosition, s->YSize, s->XSize);
        WriteSpeciesAttrs(out, s, true);
        AppendFormat(out, L"</%s>\r\n", speciesElement);
        if (objectFunctions) {
            const ObjectFunctionAttr &f = s->Function;
            AppendFormat(
                out,
                L"<ObjectFunctionAttr Species='%s' Type='%d' GunShot='%f' AccuracyType='%d' "
                L"AccuracyParam='%f' BuckType='%d' BuckParam='%f' ChangeValue='%d' MultiPlayer='%s'>",
                s->Alias, f.Type, f.GunShot, f.AccuracyType, f.AccuracyParam, f.BuckType, f.BuckParam,
                f.ChangeValue, TrueFalse(f.MultiPlayer == 1));
            for (int list = 0; list < 2; ++list) {
                const CPtrArray *parents = f.ParentList(list);
                for (INT_PTR p = 0; parents && p < parents->GetSize(); ++p) {
                    auto *pa = static_cast<ParentAttr *>(parents->GetAt(p));
                    AppendFormat(out, L"<ParentAttr Type='%d' Species='%s' AttrID='%d'></ParentAttr>",
                                 pa->Type, pa->Species, pa->AttrID);
                }
            }
            out += L"</ObjectFunctionAttr>";
        }
    }
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        auto *it = static_cast<CSS_ObjectItem *>(items[i]);
        AppendFormat(
            out,
            L"<%s Id='%d' Species='%s' Alias='%s' SpaceItem='%s' FileUrl='%s' XPosition='%f' "
            L"YPosition='%f' ZPosition='%f' OrgXPosition='%f'  OrgYPosition='%f' OrgZPosition='%f' "
            L"XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' YRotate='%f' ZRotate='%f' Show='%s'>\r\n",
            kind, it->Id, XmlEscape(it->Species), XmlEscape(it->Alias), TrueFalse(it->SpaceItem),
            XmlEscape(it->FileUrl), it->XPosition, it->YPosition, it->ZPosition, it->OrgXPosition,
            it->OrgYPosition, it->OrgZPosition, it->XSize, it->YSize, it->ZSize, it->XRotate, it->YRotate,
            it->ZRotate, TrueFalse(it->Show != 0));
        for (INT_PTR a = 0; a < it->Attributes.GetSize(); ++a) {
            auto *attr = static_cast<ItemAttribute *>(it->Attributes[a]);
            AppendFormat(out, L"<Attr Id='%d' Value='%d'></Attr>\r\n", attr->Id, attr->Value);
        }
        AppendFormat(out, L"</%s>\r\n", kind);
    }
    AppendFormat(out, L"</%s>\r\n", cluster);
}

// The dialogs with their controls (those with a style), each control with its Attr and skin map.
// Texts are escaped so that any text reads back; a caption is written only when there is one.
void WriteDialogs(std::wstring &out, const CPtrArray &dialogs) {
    for (INT_PTR d = 0; d < dialogs.GetSize(); ++d) {
        const auto *dialog = static_cast<const SpaceDialog *>(dialogs[d]);
        AppendFormat(out,
                     L"<%s Id='%d' Alias='%s' XPosition='%d' YPosition='%d' XSize='%d' YSize='%d' Show='%s' "
                     L"ColorR='%d' ColorG='%d' ColorB='%d' Alpha='%d'",
                     L"Dialog", dialog->Id, XmlEscape(dialog->Alias), dialog->XPosition, dialog->YPosition,
                     dialog->XSize, dialog->YSize, TrueFalse(dialog->Show != 0), dialog->ColorR,
                     dialog->ColorG, dialog->ColorB, dialog->Alpha);
        if (!dialog->Caption.empty())
            AppendFormat(out, L" Caption='%s'", XmlEscape(dialog->Caption));
        out += L">\r\n";
        for (INT_PTR c = 0; c < dialog->Controls.GetSize(); ++c) {
            const auto *control = static_cast<const SpaceCtrl *>(dialog->Controls[c]);
            if (control->Style.empty())
                continue;
            const CtrlAttr &a = control->Attr;
            AppendFormat(
                out,
                L"<%s Id='%d' Style='%s' Alias='%s' XPosition='%d' YPosition='%d' XSize='%d' YSize='%d' "
                L"Show='%s'>\r\n",
                L"Ctrl", control->Id, XmlEscape(control->Style), XmlEscape(control->Alias),
                control->XPosition, control->YPosition, control->XSize, control->YSize,
                TrueFalse(control->Show));
            AppendFormat(
                out,
                L"<%s Texture='%s' Enable='%s' Checked='%s' Min='%d' Max='%d' Border='%d' "
                L"ScrollBarWidth='%d' TextColor='%d' CaretColor='%d' SelectedTextColor='%d' "
                L"SelectedBackColor='%d' Space='%d' FontName='%s' FontSize='%d' Bold='%s' MultiLine='%s' "
                L"MultiSelect='%s' VScroll='%s' AutoVScroll='%s' Align='%d' LeftScroll='%s'>\r\n",
                L"Attr", XmlEscape(a.Texture), TrueFalse(a.Enable), TrueFalse(a.Checked), a.Min, a.Max,
                a.Border, a.ScrollBarWidth, a.TextColor, a.CaretColor, a.SelectedTextColor,
                a.SelectedBackColor, a.Space, XmlEscape(a.FontName), a.FontSize, TrueFalse(a.Bold),
                TrueFalse(a.MultiLine), TrueFalse(a.MultiSelect), TrueFalse(a.VScroll),
                TrueFalse(a.AutoVScroll), a.Align, TrueFalse(a.LeftScroll));
            for (INT_PTR k = 0; k < a.SkinMap.GetSize(); ++k) {
                const auto *entry = static_cast<const SkinMapEntry *>(a.SkinMap[k]);
                AppendFormat(out,
                             L"<%s Id='%d' UseFlag='%s' Top='%d' Left='%d' Bottom='%d' Right='%d'></%s>\r\n",
                             L"SkinMap", entry->Id, TrueFalse(entry->UseFlag), entry->Top, entry->Left,
                             entry->Bottom, entry->Right, L"SkinMap");
            }
            AppendFormat(out, L"</%s></%s>", L"Attr", L"Ctrl");
        }
        AppendFormat(out, L"</%s>\r\n", L"Dialog");
    }
}

} // namespace

void CSS_Space::BuildSpaceScript(CSS_Space *space, std::wstring &out, bool complete) {
    if (!space || (space->BackItems.IsEmpty() && !complete))
        return;
    CSS_Space &s = *space;
    s.Render.SpaceScrollX = s.Render.SpaceScrollY = s.Render.SpaceScrollZ = 0;
    s.ReportItemPositions();
    // Room for the usual length of each record (an item with its start-up definition, an event
    // definition, a variable), so that the text is not copied again and again as it grows.
    const size_t items =
        static_cast<size_t>(s.CharacterItems.GetSize() + s.NpcItems.GetSize() + s.ObjectItems.GetSize());
    out.reserve(out.size() + 4096 + 800 * items + 800 * static_cast<size_t>(s.Events.GetSize()) +
                150 * static_cast<size_t>(s.Variables.GetSize()));

    out += L"<SpaceInfo>\r\n";
    AppendFormat(out,
                 L"<Resource StyleAlias='%s' RenderMethod='%s' ShadowMethod='%s' SpaceWidth='%d' "
                 L"SpaceHeight='%d'>\r\n",
                 s.StyleAlias, RenderMethodWord(s.Render.RenderMethod),
                 ShadowMethodWord(s.Render.ShadowMethod), s.Render.SpaceWidth, s.Render.SpaceHeight);
    if (!s.AppSpecies.IsEmpty()) {
        AppendFormat(out, L"<%s Alias='Stagecaster App'>", L"AppCluster");
        if (SpeciesInfo *app = s.AppSpeciesInfo())
            WriteSpeciesAttrs(out, app, false);
        AppendFormat(out, L"</%s>", L"AppCluster");
    }
    AppendFormat(out, L"<FullScreen XSize='%d' YSize='%d' ColorBit='%d'>\r\n</FullScreen>\r\n",
                 s.FullScreenXSize, s.FullScreenYSize, s.FullScreenColorBit);
    auto *back = s.BackItems.IsEmpty() ? nullptr : static_cast<CSS_BackItem *>(s.BackItems[0]);
    if (back)
        AppendFormat(
            out,
            L"<%s MapType='%s' Id='%d' Species='%s' Alias='%s' FileUrl='%s' XPosition='%f' YPosition='%f' "
            L"ZPosition='%f' XRotate='%f' YRotate='%f' ZRotate='%f' Show='%s'>\r\n",
            L"Back", back->MapType, back->Id, XmlEscape(back->Species), XmlEscape(back->Alias),
            XmlEscape(back->MapFile), back->XPosition, back->YPosition, back->ZPosition, back->XRotate,
            back->YRotate, back->ZRotate, TrueFalse(back->Show != 0));
    if (back)
        AppendFormat(out, L"</%s>\r\n", L"Back");
    WriteCluster(out, L"CharacterCluster", L"CharacterSpecies", L"Character", s.SpeciesList(0),
                 s.CharacterItems, false);
    WriteCluster(out, L"NpcCluster", L"NpcSpecies", L"NPC", s.SpeciesList(1), s.NpcItems, false);
    WriteCluster(out, L"ObjectCluster", L"ObjectSpecies", L"Object", s.SpeciesList(2), s.ObjectItems, true);
    WriteDialogs(out, s.Dialogs);
    out += L"</Resource>\r\n";
    out += L"<ResourceEvent>\r\n";
    // A start-up definition read back from an earlier script, not yet run, is the one the writer
    // makes again for its item below: it is written once, so that saving a space read from a
    // saved script gives that script again instead of one more definition per item.
    std::unordered_set<uint64_t> loaded;
    if (back)
        loaded.insert(ItemKey(0, back->Id));
    const std::pair<const wchar_t *, CPtrArray *> kinds[] = {
        {L"Character", &s.CharacterItems}, {L"NPC", &s.NpcItems}, {L"Object", &s.ObjectItems}};
    for (int k = 0; k < 3; ++k)
        for (INT_PTR i = 0; i < kinds[k].second->GetSize(); ++i)
            loaded.insert(ItemKey(k + 1, static_cast<CSS_ObjectItem *>(kinds[k].second->GetAt(i))->Id));
    std::vector<bool> regenerated(static_cast<size_t>(s.Events.GetSize()), false);
    for (INT_PTR i = 0; i < s.Events.GetSize(); ++i) {
        uint64_t item = 0;
        if (IsStartUpLoad(static_cast<SpaceEvent *>(s.Events[i]), item) && loaded.count(item))
            regenerated[static_cast<size_t>(i)] = true;
    }
    // The generated App definitions take Ids above every event definition written.
    int next = 1;
    for (INT_PTR i = 0; i < s.Events.GetSize(); ++i) {
        if (regenerated[static_cast<size_t>(i)])
            continue;
        const int id = static_cast<SpaceEvent *>(s.Events[i])->Id;
        if (id >= next && id < INT_MAX)
            next = id + 1;
    }
    auto startEvent = [&](const wchar_t *kind, int id) {
        AppendFormat(
            out,
            L"<Event Id='%d' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
            L"ParamType='APP_VARIABLE'>\r\n<Animation Method='%s' TargetStyle='%s' TargetId='%d' "
            L"ParentId='-1' Alias='' AnimationId='-1' MainParam='' SubParam=''>\r\n</Animation>\r\n"
            L"</Event>\r\n",
            next++, L"LoadItem", kind, id);
    };
    if (back)
        startEvent(L"Back", back->Id);
    for (auto &[kind, items] : kinds)
        for (INT_PTR i = 0; i < items->GetSize(); ++i)
            startEvent(kind, static_cast<CSS_ObjectItem *>(items->GetAt(i))->Id);
    WriteEvents(out, s.Events, regenerated, complete);
    out += L"</ResourceEvent>\r\n";
    AppendFormat(out,
                 L"<MiniMeInfo Show='%s' XPosition='%f' YPosition='%f' ZPosition='%f' XSize='%f' YSize='%f' "
                 L"ZSize='%f'></MiniMeInfo>",
                 TrueFalse(s.MiniMeShow), s.MiniMeX, s.MiniMeY, s.MiniMeZ, s.MiniMeXSize, s.MiniMeYSize,
                 s.MiniMeZSize);
    out += L"<VariableCluster>\r\n";
    // The closing variable deletes, on reading, every variable from its Id on: it must lie
    // above the largest Id written (not the last one's), or reading the script back would
    // delete variables it holds.
    int largest = 0;
    for (INT_PTR i = 0; i < s.Variables.GetSize(); ++i) {
        auto *v = static_cast<SpaceVariable *>(s.Variables[i]);
        AppendFormat(out,
                     L"<Variable Id='%d' Alias='%s' SourceId='%d' ParentId='%d' TargetType='%s' Species='%s' "
                     L"AniUrl='%s'></Variable>",
                     v->Id, v->Alias, v->SourceId, v->ParentId, v->TargetType, v->Species, v->AniUrl);
        largest = std::max(largest, v->Id);
    }
    AppendFormat(out,
                 L"<Variable Id='%d' Alias='%s' SourceId='%d' ParentId='%d' TargetType='%s' Species='%s' "
                 L"AniUrl='%s'></Variable>",
                 static_cast<int>(-(static_cast<long long>(largest) + 1)), L"", -1, -1, L"", L"", L"");
    out += L"</VariableCluster>";
    out += L"</SpaceInfo>\r\n";
}
