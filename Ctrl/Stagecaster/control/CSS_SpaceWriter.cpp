// Writing the whole space as one space script.
#include "control/CSS_BackItem.h"
#include "control/CSS_Space.h"
#include "control/ScriptValues.h"
#include "control/SpaceVariable.h"
#include "control/SpeciesInfo.h"
#include "control/SkinMapEntry.h"
#include "control/SpaceCtrl.h"
#include "control/SpaceDialog.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/SpaceEvent.h"
#include "base/textappender.h"
#include "xml/xmlescape.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

using sc::TextAppender;

namespace {

// The pieces of the script as the writer's printf formats wrote them: "%d" of a 32-bit value, a
// plain "%f", "%s" of a string (up to a null character), escaped or not, and "true"/"false".
void Int(TextAppender &w, long long value) {
    // Cuts the value down to its low 32 bits and writes them as signed: 4294967295 comes out as
    // -1. Counters of pointer width and values such as colours pass through here, so the script
    // holds no number outside the 32-bit range.
    w.Decimal(static_cast<int32_t>(value));
}
void Real(TextAppender &w, double value) {
    w.Fixed(value);
}
void Text(TextAppender &w, const std::wstring &text) {
    w.Append(sc::AsPrinted(text));
}
void Escaped(TextAppender &w, const std::wstring &text) {
    // The text is cut at a null character first and escaped afterwards, so nothing behind that
    // character reaches the script.
    sc::AppendEscapedXml(w, sc::AsPrinted(text));
}
void Bool(TextAppender &w, bool value) {
    if (value)
        w.Literal(L"true");
    else
        w.Literal(L"false");
}

// Gives the word the script uses for a render method. Numbers other than 0, 1 and 2 give an empty
// word, so the attribute is still written, without a value.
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

// Works like the render method word: 0 and 1 have words, and another number leaves the attribute
// empty.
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

// Writes one Attr element per attribute of a species. The species must not be null; callers check
// that first. The alias is escaped for the species of the clusters and written raw for that of the
// App.
void WriteSpeciesAttrs(TextAppender &w, const SpeciesInfo *species, bool escapeAlias) {
    for (INT_PTR i = 0; i < species->Attributes.GetSize(); ++i) {
        // The array holds untyped pointers, so the cast is right just as long as nothing but
        // SpeciesAttr is put into it. The same holds for the other casts of list elements in this
        // writer.
        auto *a = static_cast<SpeciesAttr *>(species->Attributes[i]);
        w.Literal(L"<Attr Id='");
        Int(w, a->Id);
        w.Literal(L"' Alias='");
        if (escapeAlias)
            Escaped(w, a->Alias);
        else
            Text(w, a->Alias);
        w.Literal(L"' InitValue='");
        Int(w, a->InitValue);
        w.Literal(L"' MinValue='");
        Int(w, a->MinValue);
        w.Literal(L"' MaxValue='");
        Int(w, a->MaxValue);
        w.Literal(L"'></Attr>\r\n");
    }
}

// The event definitions with their conditions and actions. Every string is escaped, also those
// the script format would let through raw: one apostrophe in a flag or method name would
// otherwise make the whole script unreadable.
void WriteEvents(TextAppender &w, const CPtrArray &events, const std::vector<bool> &regenerated,
                 bool complete) {
    // The flags run parallel to the events: entry i belongs to event i, and the vector must be as
    // long as the array. A flagged definition is left out because the caller has already written
    // its replacement.
    for (INT_PTR i = 0; i < events.GetSize(); ++i) {
        if (regenerated[static_cast<size_t>(i)])
            continue;
        auto *d = static_cast<const SpaceEvent *>(events[i]);
        w.Literal(L"<Event Id='");
        // Definitions written here keep their own Id; new numbers go just to the generated ones.
        Int(w, d->Id);
        w.Literal(L"' SubId='");
        Int(w, d->SubId);
        w.Literal(L"' SourceStyle='");
        Escaped(w, d->SourceStyle);
        w.Literal(L"' SourceId='");
        Int(w, d->SourceId);
        w.Literal(L"' ParentId='");
        Int(w, d->ParentId);
        w.Literal(L"' Flag='");
        Escaped(w, d->Flag);
        w.Literal(L"' MainParam='");
        Escaped(w, d->MainParam);
        w.Literal(L"' SubParam='");
        Escaped(w, d->SubParam);
        w.Literal(L"' StartTime='");
        Real(w, static_cast<double>(d->StartTime));
        w.Literal(L"' LinkEvent='");
        Int(w, d->LinkEvent);
        w.Literal(L"' Radius='");
        Real(w, d->Radius);
        w.Literal(L"'>\r\n");
        // Both lists are written with the same element name, and the number paired with each goes
        // into Flag: 1 for a start condition, 2 for a success condition. This is what tells them
        // apart on reading.
        const std::pair<int, const CPtrArray *> lists[] = {{1, &d->StartConditions},
                                                           {2, &d->SuccessConditions}};
        for (auto &[flag, list] : lists)
            for (INT_PTR c = 0; c < list->GetSize(); ++c) {
                auto *k = static_cast<const EventCondition *>(list->GetAt(c));
                w.Literal(L"<Condition Flag='");
                Int(w, flag);
                w.Literal(L"' Id='");
                // The Id is the place within its own list, counted from 1, and not a stored value.
                // Two start conditions and one success condition get 1, 2 and then 1 again.
                Int(w, c + 1);
                w.Literal(L"' SourceAttr='");
                Escaped(w, k->SourceAttr);
                w.Literal(L"' SourceAttrID='");
                Int(w, k->SourceAttrID);
                w.Literal(L"' SourceFlag='");
                Escaped(w, k->SourceFlag);
                w.Literal(L"' SourceValue='");
                Int(w, k->SourceValue);
                w.Literal(L"' TargetAttr='");
                Escaped(w, k->TargetAttr);
                w.Literal(L"' TargetAttrID='");
                Int(w, k->TargetAttrID);
                w.Literal(L"' TargetFlag='");
                Escaped(w, k->TargetFlag);
                w.Literal(L"' TargetValue='");
                Int(w, k->TargetValue);
                w.Literal(L"'></Condition>\r\n");
            }
        for (INT_PTR a = 0; a < d->Animations.GetSize(); ++a) {
            auto *m = static_cast<const CSS_EventAnimation *>(d->Animations[a]);
            w.Literal(L"<Animation Method='");
            Escaped(w, m->Method);
            w.Literal(L"' TargetStyle='");
            Escaped(w, m->TargetStyle);
            w.Literal(L"' TargetId='");
            Int(w, m->TargetId);
            w.Literal(L"' ParentId='");
            Int(w, m->ParentId);
            w.Literal(L"' AnimationId='");
            Int(w, m->AnimationId);
            w.Literal(L"' ParamType='");
            Escaped(w, m->ParamType);
            w.Literal(L"' ParamSource='");
            Escaped(w, m->ParamSource);
            w.Literal(L"' MainParam='");
            Escaped(w, m->MainParam);
            w.Literal(L"' SubParam='");
            Escaped(w, m->SubParam);
            w.Literal(L"' BoneAniParam='");
            Escaped(w, m->BoneAniParam);
            w.Literal(L"' CharacterAniUrl='");
            Escaped(w, m->CharacterAniUrl);
            w.Literal(L"' ObjectAniUrl='");
            Escaped(w, m->ObjectAniUrl);
            w.Literal(L"' TransformX='");
            Real(w, m->TransformX);
            // The two spaces are part of the written text. XML allows any amount of white space
            // between attributes, so they do not matter to a parser.
            w.Literal(L"'  TransformY='");
            Real(w, m->TransformY);
            w.Literal(L"' TransformZ='");
            Real(w, m->TransformZ);
            w.Literal(L"' AttrID='");
            Int(w, m->AttrID);
            w.Literal(L"' AttrValue='");
            Int(w, m->AttrValue);
            w.Literal(L"' MediaUrl='");
            Escaped(w, m->MediaUrl);
            w.Literal(L"' ParticleUrl='");
            Escaped(w, m->ParticleUrl);
            w.Literal(L"' TextureUrl='");
            Escaped(w, m->TextureUrl);
            w.Literal(L"' VariableId='");
            Int(w, m->VariableId);
            w.Literal(L"' TargetType='");
            Escaped(w, m->TargetType);
            w.Literal(L"' SelectType='");
            // Written as "true" or left empty, unlike the Bool values elsewhere, which write
            // "false".
            if (m->SelectType)
                w.Literal(L"true");
            w.Literal(L"' SkinLeft='");
            Int(w, m->SkinLeft);
            w.Literal(L"' SkinTop='");
            Int(w, m->SkinTop);
            w.Literal(L"' SkinRight='");
            Int(w, m->SkinRight);
            w.Literal(L"' SkinBottom='");
            Int(w, m->SkinBottom);
            // The quote of the last attribute is closed on its own, before the end of the tag, so
            // that the block below can add more attributes to the same element.
            w.Literal(L"'");
            if (complete) {
                // The host-given transform of the action, which the reader takes and the
                // script for hosts leaves out.
                w.Literal(L" SizeX='");
                Real(w, m->SizeX);
                w.Literal(L"' SizeY='");
                Real(w, m->SizeY);
                w.Literal(L"' SizeZ='");
                Real(w, m->SizeZ);
                w.Literal(L"' RotateX='");
                Real(w, m->RotateX);
                w.Literal(L"' RotateY='");
                Real(w, m->RotateY);
                w.Literal(L"' RotateZ='");
                Real(w, m->RotateZ);
                w.Literal(L"'");
            }
            w.Literal(L"></Animation>");
        }
        w.Literal(L"</Event>");
    }
}

// The key of an item of a kind word in a set of items.
uint64_t ItemKey(int kind, int id) {
    // The kind takes the upper 32 bits and the Id the lower ones, so keys sort by kind and then by
    // Id. The Id goes through an unsigned type first: kind 1 with Id -1 gives 0x00000001FFFFFFFF.
    // Extending the sign instead would fill the upper half and lose the kind.
    return (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) | static_cast<uint32_t>(id);
}

// True for the text of a word; compared in place, as this runs once per definition.
bool Is(const std::wstring &text, std::wstring_view word) {
    // The lengths must match before the loop, which then can index both texts without a further
    // check.
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (text[i] != word[i])
            return false;
    return true;
}

// True for a definition exactly as a generated start-up definition reads back: the App's one-shot
// ON_START with one LoadItem action on an item and nothing else set. The item's key comes back.
bool IsStartUpLoad(const SpaceEvent *d, uint64_t &item) {
    // Compares the definition with the values startEvent writes in BuildSpaceScript and, for what
    // it leaves out, with fixed defaults such as a Radius of -1. One difference is enough to
    // return false, and the definition is then written in full, so an edited one is not replaced
    // by the plain form. The event's own Id is not compared, since it is assigned anew on writing.
    // On false, item stays as it was.
    if (d->SubId != 1 || !Is(d->SourceStyle, L"App") || d->SourceId != -1 || d->ParentId != -1 ||
        !Is(d->Flag, L"ON_START") || !d->MainParam.empty() || !d->SubParam.empty() || d->StartTime != 0 ||
        d->LinkEvent != 0 || d->Radius != -1.0f || !d->StartConditions.IsEmpty() ||
        !d->SuccessConditions.IsEmpty() || d->Animations.GetSize() != 1)
        return false;
    // Built once with the constructor's defaults. Comparing with it instead of with literal
    // numbers keeps this test right when a default changes, as the generated action does not write
    // the transform, size, rotation, attribute or variable fields.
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
    // The place in this list is the kind number of the key: 0 for Back, 1 for Character, 2 for
    // NPC, 3 for Object. BuildSpaceScript forms its keys with the same numbers, so the order may
    // not change on one side alone.
    static constexpr std::wstring_view kKinds[] = {L"Back", L"Character", L"NPC", L"Object"};
    for (int k = 0; k < 4; ++k)
        if (Is(m->TargetStyle, kKinds[k])) {
            item = ItemKey(k, m->TargetId);
            return true;
        }
    return false;
}

// Writes one cluster: its species first, then its items, between tags that are written even when
// both are empty. The same code serves characters, NPCs and objects; the names of the elements
// come in as parameters, and objectFunctions adds the part that just the object cluster has.
void WriteCluster(TextAppender &w, std::wstring_view cluster, std::wstring_view speciesElement,
                  std::wstring_view kind, const CPtrArray *species, const CPtrArray &items,
                  bool objectFunctions) {
    w.Char(L'<');
    w.Append(cluster);
    w.Literal(L">\r\n");
    // The species list may be null; the cluster then holds items alone.
    for (INT_PTR i = 0; species && i < species->GetSize(); ++i) {
        auto *s = static_cast<SpeciesInfo *>(species->GetAt(i));
        w.Char(L'<');
        w.Append(speciesElement);
        w.Literal(L" Alias='");
        Text(w, s->Alias);
        w.Literal(L"' SensorRadius='");
        Real(w, s->SensorRadius);
        w.Literal(L"'>\r\n<AliasTagInfo FontName='");
        Text(w, s->FontName);
        w.Literal(L"' FontSize='");
        Int(w, s->FontSize);
        w.Literal(L"' FontBold='");
        Bool(w, s->FontBold);
        w.Literal(L"' Show='");
        Bool(w, s->Show);
        w.Literal(L"' Align='");
        Int(w, s->Align);
        w.Literal(L"' FontColor='");
        Int(w, s->FontColor);
        w.Literal(L"' YPosition='");
        Int(w, s->YPosition);
        w.Literal(L"' XPosition='");
        Int(w, s->XPosition);
        w.Literal(L"' YSize='");
        Int(w, s->YSize);
        w.Literal(L"' XSize='");
        Int(w, s->XSize);
        w.Literal(L"'></AliasTagInfo>");
        WriteSpeciesAttrs(w, s, true);
        w.Literal(L"</");
        w.Append(speciesElement);
        w.Literal(L">\r\n");
        // The function element follows the closed species element instead of lying inside it, so
        // it names its species by alias.
        if (objectFunctions) {
            const ObjectFunctionAttr &f = s->Function;
            w.Literal(L"<ObjectFunctionAttr Species='");
            Text(w, s->Alias);
            w.Literal(L"' Type='");
            Int(w, f.Type);
            w.Literal(L"' GunShot='");
            Real(w, f.GunShot);
            w.Literal(L"' AccuracyType='");
            Int(w, f.AccuracyType);
            w.Literal(L"' AccuracyParam='");
            Real(w, f.AccuracyParam);
            w.Literal(L"' BuckType='");
            Int(w, f.BuckType);
            w.Literal(L"' BuckParam='");
            Real(w, f.BuckParam);
            w.Literal(L"' ChangeValue='");
            Int(w, f.ChangeValue);
            w.Literal(L"' MultiPlayer='");
            // The field is a number, and 1 alone counts as true; a value of 2 would be written as
            // false.
            Bool(w, f.MultiPlayer == 1);
            w.Literal(L"'>");
            // Goes through list 0 and then list 1. Their entries run together under one element
            // name and carry no list number, just their own Type. Either list may be null and is
            // then skipped.
            for (int list = 0; list < 2; ++list) {
                const CPtrArray *parents = f.ParentList(list);
                for (INT_PTR p = 0; parents && p < parents->GetSize(); ++p) {
                    auto *pa = static_cast<ParentAttr *>(parents->GetAt(p));
                    w.Literal(L"<ParentAttr Type='");
                    Int(w, pa->Type);
                    w.Literal(L"' Species='");
                    Text(w, pa->Species);
                    w.Literal(L"' AttrID='");
                    Int(w, pa->AttrID);
                    w.Literal(L"'></ParentAttr>");
                }
            }
            w.Literal(L"</ObjectFunctionAttr>");
        }
    }
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        // Items of all three kinds are read through this one type, so each kind put into these
        // arrays has to be usable as a CSS_ObjectItem.
        auto *it = static_cast<CSS_ObjectItem *>(items[i]);
        w.Char(L'<');
        w.Append(kind);
        w.Literal(L" Id='");
        Int(w, it->Id);
        w.Literal(L"' Species='");
        Escaped(w, it->Species);
        w.Literal(L"' Alias='");
        Escaped(w, it->Alias);
        w.Literal(L"' SpaceItem='");
        Bool(w, it->SpaceItem);
        w.Literal(L"' FileUrl='");
        Escaped(w, it->FileUrl);
        w.Literal(L"' XPosition='");
        Real(w, it->XPosition);
        w.Literal(L"' YPosition='");
        Real(w, it->YPosition);
        w.Literal(L"' ZPosition='");
        Real(w, it->ZPosition);
        // The original position is written next to the current one, so both survive a save and
        // moving an item does not lose where it started.
        w.Literal(L"' OrgXPosition='");
        Real(w, it->OrgXPosition);
        w.Literal(L"'  OrgYPosition='");
        Real(w, it->OrgYPosition);
        w.Literal(L"' OrgZPosition='");
        Real(w, it->OrgZPosition);
        w.Literal(L"' XSize='");
        Real(w, it->XSize);
        w.Literal(L"' YSize='");
        Real(w, it->YSize);
        w.Literal(L"' ZSize='");
        Real(w, it->ZSize);
        w.Literal(L"' XRotate='");
        Real(w, it->XRotate);
        w.Literal(L"' YRotate='");
        Real(w, it->YRotate);
        w.Literal(L"' ZRotate='");
        Real(w, it->ZRotate);
        w.Literal(L"' Show='");
        // Show is a number here; anything but 0 is written as true.
        Bool(w, it->Show != 0);
        w.Literal(L"'>\r\n");
        for (INT_PTR a = 0; a < it->Attributes.GetSize(); ++a) {
            // An item stores just the Id and the value of an attribute. The alias and the limits
            // stand with the species, written earlier in the same cluster.
            auto *attr = static_cast<ItemAttribute *>(it->Attributes[a]);
            w.Literal(L"<Attr Id='");
            Int(w, attr->Id);
            w.Literal(L"' Value='");
            Int(w, attr->Value);
            w.Literal(L"'></Attr>\r\n");
        }
        w.Literal(L"</");
        w.Append(kind);
        w.Literal(L">\r\n");
    }
    w.Literal(L"</");
    w.Append(cluster);
    w.Literal(L">\r\n");
}

// The dialogs with their controls (those with a style), each control with its Attr and skin map.
// Texts are escaped so that any text reads back; a caption is written only when there is one.
void WriteDialogs(TextAppender &w, const CPtrArray &dialogs) {
    for (INT_PTR d = 0; d < dialogs.GetSize(); ++d) {
        const auto *dialog = static_cast<const SpaceDialog *>(dialogs[d]);
        w.Literal(L"<Dialog Id='");
        Int(w, dialog->Id);
        w.Literal(L"' Alias='");
        Escaped(w, dialog->Alias);
        w.Literal(L"' XPosition='");
        Int(w, dialog->XPosition);
        w.Literal(L"' YPosition='");
        Int(w, dialog->YPosition);
        w.Literal(L"' XSize='");
        Int(w, dialog->XSize);
        w.Literal(L"' YSize='");
        Int(w, dialog->YSize);
        w.Literal(L"' Show='");
        Bool(w, dialog->Show != 0);
        w.Literal(L"' ColorR='");
        Int(w, dialog->ColorR);
        w.Literal(L"' ColorG='");
        Int(w, dialog->ColorG);
        w.Literal(L"' ColorB='");
        Int(w, dialog->ColorB);
        w.Literal(L"' Alpha='");
        Int(w, dialog->Alpha);
        // Closes the quote of Alpha but not the tag, because the caption may still follow as one
        // more attribute.
        w.Literal(L"'");
        if (!dialog->Caption.empty()) {
            w.Literal(L" Caption='");
            Escaped(w, dialog->Caption);
            w.Literal(L"'");
        }
        w.Literal(L">\r\n");
        for (INT_PTR c = 0; c < dialog->Controls.GetSize(); ++c) {
            const auto *control = static_cast<const SpaceCtrl *>(dialog->Controls[c]);
            if (control->Style.empty())
                continue;
            const CtrlAttr &a = control->Attr;
            w.Literal(L"<Ctrl Id='");
            Int(w, control->Id);
            w.Literal(L"' Style='");
            Escaped(w, control->Style);
            w.Literal(L"' Alias='");
            Escaped(w, control->Alias);
            w.Literal(L"' XPosition='");
            Int(w, control->XPosition);
            w.Literal(L"' YPosition='");
            Int(w, control->YPosition);
            w.Literal(L"' XSize='");
            Int(w, control->XSize);
            w.Literal(L"' YSize='");
            Int(w, control->YSize);
            w.Literal(L"' Show='");
            Bool(w, control->Show);
            // This one literal ends the opening tag of the control and begins its Attr element.
            // From here on the attributes belong to Attr, and the skin map entries are nested in
            // it until both elements are closed together below.
            w.Literal(L"'>\r\n<Attr Texture='");
            Escaped(w, a.Texture);
            w.Literal(L"' Enable='");
            Bool(w, a.Enable);
            w.Literal(L"' Checked='");
            Bool(w, a.Checked);
            w.Literal(L"' Min='");
            Int(w, a.Min);
            w.Literal(L"' Max='");
            Int(w, a.Max);
            w.Literal(L"' Border='");
            Int(w, a.Border);
            w.Literal(L"' ScrollBarWidth='");
            Int(w, a.ScrollBarWidth);
            w.Literal(L"' TextColor='");
            Int(w, a.TextColor);
            w.Literal(L"' CaretColor='");
            Int(w, a.CaretColor);
            w.Literal(L"' SelectedTextColor='");
            Int(w, a.SelectedTextColor);
            w.Literal(L"' SelectedBackColor='");
            Int(w, a.SelectedBackColor);
            w.Literal(L"' Space='");
            Int(w, a.Space);
            w.Literal(L"' FontName='");
            Escaped(w, a.FontName);
            w.Literal(L"' FontSize='");
            Int(w, a.FontSize);
            w.Literal(L"' Bold='");
            Bool(w, a.Bold);
            w.Literal(L"' MultiLine='");
            Bool(w, a.MultiLine);
            w.Literal(L"' MultiSelect='");
            Bool(w, a.MultiSelect);
            w.Literal(L"' VScroll='");
            Bool(w, a.VScroll);
            w.Literal(L"' AutoVScroll='");
            Bool(w, a.AutoVScroll);
            w.Literal(L"' Align='");
            Int(w, a.Align);
            w.Literal(L"' LeftScroll='");
            Bool(w, a.LeftScroll);
            w.Literal(L"'>\r\n");
            // Entries are written in list order with the Id they carry; they are not renumbered as
            // the conditions of an event are.
            for (INT_PTR k = 0; k < a.SkinMap.GetSize(); ++k) {
                const auto *entry = static_cast<const SkinMapEntry *>(a.SkinMap[k]);
                w.Literal(L"<SkinMap Id='");
                Int(w, entry->Id);
                w.Literal(L"' UseFlag='");
                Bool(w, entry->UseFlag);
                w.Literal(L"' Top='");
                Int(w, entry->Top);
                w.Literal(L"' Left='");
                Int(w, entry->Left);
                w.Literal(L"' Bottom='");
                Int(w, entry->Bottom);
                w.Literal(L"' Right='");
                Int(w, entry->Right);
                w.Literal(L"'></SkinMap>\r\n");
            }
            w.Literal(L"</Attr></Ctrl>");
        }
        w.Literal(L"</Dialog>\r\n");
    }
}

} // namespace

// Appends the script to out and leaves what is already there. With a null space, or without a back
// item unless complete is set, it returns and out is unchanged. The flag complete thus does two
// things: it allows a script without a back, and it adds size and rotation to the actions in
// WriteEvents.
void CSS_Space::BuildSpaceScript(CSS_Space *space, std::wstring &out, bool complete) {
    if (!space || (space->BackItems.IsEmpty() && !complete))
        return;
    CSS_Space &s = *space;
    // Writing is not free of effects on the space: the scroll offsets are set to zero, and this
    // stays so afterwards. It happens before the positions are reported and before any item is
    // written, so the order of these steps matters.
    s.Render.SpaceScrollX = s.Render.SpaceScrollY = s.Render.SpaceScrollZ = 0;
    s.ReportItemPositions();
    // Room for the usual length of each record (an item with its start-up definition, an event
    // definition, a variable), so that the text is not copied again and again as it grows.
    const size_t items =
        static_cast<size_t>(s.CharacterItems.GetSize() + s.NpcItems.GetSize() + s.ObjectItems.GetSize());
    // For 10 items, 10 events and 4 variables this makes room for 4096 + 8000 + 8000 + 600 = 20696
    // characters beyond the present text. It is an estimate: too low a value costs a further
    // growth of the string, not a wrong script.
    out.reserve(out.size() + 4096 + 800 * items + 800 * static_cast<size_t>(s.Events.GetSize()) +
                150 * static_cast<size_t>(s.Variables.GetSize()));
    TextAppender w(out);

    w.Literal(L"<SpaceInfo>\r\n<Resource StyleAlias='");
    Text(w, s.StyleAlias);
    w.Literal(L"' RenderMethod='");
    w.Append(RenderMethodWord(s.Render.RenderMethod));
    w.Literal(L"' ShadowMethod='");
    w.Append(ShadowMethodWord(s.Render.ShadowMethod));
    w.Literal(L"' SpaceWidth='");
    Int(w, s.Render.SpaceWidth);
    w.Literal(L"' SpaceHeight='");
    Int(w, s.Render.SpaceHeight);
    w.Literal(L"'>\r\n");
    // The cluster element depends on the list having entries, its content on a species being
    // found. If none is found, the element is written empty.
    if (!s.AppSpecies.IsEmpty()) {
        w.Literal(L"<AppCluster Alias='Stagecaster App'>");
        if (SpeciesInfo *app = s.AppSpeciesInfo())
            WriteSpeciesAttrs(w, app, false);
        w.Literal(L"</AppCluster>");
    }
    w.Literal(L"<FullScreen XSize='");
    Int(w, s.FullScreenXSize);
    w.Literal(L"' YSize='");
    Int(w, s.FullScreenYSize);
    w.Literal(L"' ColorBit='");
    Int(w, s.FullScreenColorBit);
    w.Literal(L"'>\r\n</FullScreen>\r\n");
    // Just the first back item goes into the script. The pointer is null for a complete script of
    // a space without one, so each later use checks it.
    auto *back = s.BackItems.IsEmpty() ? nullptr : static_cast<CSS_BackItem *>(s.BackItems[0]);
    if (back) {
        w.Literal(L"<Back MapType='");
        Text(w, back->MapType);
        w.Literal(L"' Id='");
        Int(w, back->Id);
        w.Literal(L"' Species='");
        Escaped(w, back->Species);
        w.Literal(L"' Alias='");
        Escaped(w, back->Alias);
        // The back keeps its file in MapFile; the script uses the same attribute name for it as
        // for the other items.
        w.Literal(L"' FileUrl='");
        Escaped(w, back->MapFile);
        w.Literal(L"' XPosition='");
        Real(w, back->XPosition);
        w.Literal(L"' YPosition='");
        Real(w, back->YPosition);
        w.Literal(L"' ZPosition='");
        Real(w, back->ZPosition);
        w.Literal(L"' XRotate='");
        Real(w, back->XRotate);
        w.Literal(L"' YRotate='");
        Real(w, back->YRotate);
        w.Literal(L"' ZRotate='");
        Real(w, back->ZRotate);
        w.Literal(L"' Show='");
        Bool(w, back->Show != 0);
        w.Literal(L"'>\r\n</Back>\r\n");
    }
    // The numbers 0, 1 and 2 select the species list that belongs to the items passed beside it.
    // The last argument is true for objects alone.
    WriteCluster(w, L"CharacterCluster", L"CharacterSpecies", L"Character", s.SpeciesList(0),
                 s.CharacterItems, false);
    WriteCluster(w, L"NpcCluster", L"NpcSpecies", L"NPC", s.SpeciesList(1), s.NpcItems, false);
    WriteCluster(w, L"ObjectCluster", L"ObjectSpecies", L"Object", s.SpeciesList(2), s.ObjectItems, true);
    WriteDialogs(w, s.Dialogs);
    w.Literal(L"</Resource>\r\n<ResourceEvent>\r\n");
    // A start-up definition read back from an earlier script, not yet run, is the one the writer
    // makes again for its item below: it is written once, so that saving a space read from a
    // saved script gives that script again instead of one more definition per item.
    const std::pair<std::wstring_view, CPtrArray *> kinds[] = {
        {L"Character", &s.CharacterItems}, {L"NPC", &s.NpcItems}, {L"Object", &s.ObjectItems}};
    std::vector<uint64_t> loaded; // sorted keys of the items written
    // One flag per event at the same index, all false to begin with. The numbering loop and
    // WriteEvents both read it, so s.Events must not change between here and the call of
    // WriteEvents.
    std::vector<bool> regenerated(static_cast<size_t>(s.Events.GetSize()), false);
    for (INT_PTR i = 0; i < s.Events.GetSize(); ++i) {
        uint64_t item = 0;
        if (!IsStartUpLoad(static_cast<SpaceEvent *>(s.Events[i]), item))
            continue;
        // The keys are collected when the first start-up definition turns up, so a space without
        // any does not pay for it. An empty vector serves as the mark for "not collected yet";
        // this works because the loop ends below if it is still empty afterwards.
        if (loaded.empty()) {
            loaded.reserve(items + 1);
            if (back)
                loaded.push_back(ItemKey(0, back->Id));
            // Counts from k + 1, because kind 0 is the back. The order of kinds above must
            // therefore follow that of the names in IsStartUpLoad.
            for (int k = 0; k < 3; ++k)
                for (INT_PTR j = 0; j < kinds[k].second->GetSize(); ++j)
                    loaded.push_back(
                        ItemKey(k + 1, static_cast<CSS_ObjectItem *>(kinds[k].second->GetAt(j))->Id));
            // Items whose Ids rise in list order are sorted already, and the sort is then saved.
            // The order itself is required: binary_search gives wrong answers on unsorted keys.
            if (!std::is_sorted(loaded.begin(), loaded.end()))
                std::sort(loaded.begin(), loaded.end());
            if (loaded.empty())
                break; // no item: no definition is made again
        }
        // A LoadItem for Character 5 has kind 1 and Id 5 and is flagged if that character is in
        // the space. If the character is gone, the key is not found and the definition is written
        // as it stands. Two equal definitions for one item are both flagged, so a single one comes
        // out.
        regenerated[static_cast<size_t>(i)] = std::binary_search(loaded.begin(), loaded.end(), item);
    }
    // The generated App definitions take Ids above every event definition written.
    int next = 1;
    // Flagged definitions are passed over, or the numbers would climb with each save and load. If
    // Ids 3 and 8 remain, next becomes 9; if none remain, it stays 1. An Id of INT_MAX is left
    // out, since adding 1 to it would overflow.
    for (INT_PTR i = 0; i < s.Events.GetSize(); ++i) {
        if (regenerated[static_cast<size_t>(i)])
            continue;
        const int id = static_cast<SpaceEvent *>(s.Events[i])->Id;
        if (id >= next && id < INT_MAX)
            next = id + 1;
    }
    // Writes one start-up definition and uses up one number, as next is captured by reference.
    // What is written here has to read back as IsStartUpLoad expects it. If the two drift apart,
    // definitions are no longer recognised, and each save of a loaded space adds one more per
    // item.
    auto startEvent = [&](std::wstring_view kind, int id) {
        w.Literal(L"<Event Id='");
        Int(w, next++);
        w.Literal(L"' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
                  L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='");
        w.Append(kind);
        w.Literal(L"' TargetId='");
        Int(w, id);
        w.Literal(L"' ParentId='-1' Alias='' AnimationId='-1' MainParam='' SubParam=''>\r\n</Animation>\r\n"
                  L"</Event>\r\n");
    };
    // The back is loaded first, then characters, NPCs and objects. With next at 9, the back gets 9
    // and the first character 10. All of these stand before the space's own definitions in the
    // script.
    if (back)
        startEvent(L"Back", back->Id);
    for (auto &[kind, list] : kinds)
        for (INT_PTR i = 0; i < list->GetSize(); ++i)
            startEvent(kind, static_cast<CSS_ObjectItem *>(list->GetAt(i))->Id);
    // Gets the same array and flags that were used for the numbering, so what is left out here is
    // exactly what the loops above have generated.
    WriteEvents(w, s.Events, regenerated, complete);
    w.Literal(L"</ResourceEvent>\r\n<MiniMeInfo Show='");
    Bool(w, s.MiniMeShow);
    w.Literal(L"' XPosition='");
    Real(w, s.MiniMeX);
    w.Literal(L"' YPosition='");
    Real(w, s.MiniMeY);
    w.Literal(L"' ZPosition='");
    Real(w, s.MiniMeZ);
    w.Literal(L"' XSize='");
    Real(w, s.MiniMeXSize);
    w.Literal(L"' YSize='");
    Real(w, s.MiniMeYSize);
    w.Literal(L"' ZSize='");
    Real(w, s.MiniMeZSize);
    w.Literal(L"'></MiniMeInfo><VariableCluster>\r\n");
    // The closing variable deletes, on reading, every variable from its Id on: it must lie
    // above the largest Id written (not the last one's), or reading the script back would
    // delete variables it holds.
    int largest = 0;
    for (INT_PTR i = 0; i < s.Variables.GetSize(); ++i) {
        auto *v = static_cast<SpaceVariable *>(s.Variables[i]);
        w.Literal(L"<Variable Id='");
        Int(w, v->Id);
        w.Literal(L"' Alias='");
        Text(w, v->Alias);
        w.Literal(L"' SourceId='");
        Int(w, v->SourceId);
        w.Literal(L"' ParentId='");
        Int(w, v->ParentId);
        w.Literal(L"' TargetType='");
        Text(w, v->TargetType);
        w.Literal(L"' Species='");
        Text(w, v->Species);
        w.Literal(L"' AniUrl='");
        Text(w, v->AniUrl);
        w.Literal(L"'></Variable>");
        // Takes the maximum because the list need not be in order of Id: for 5 and then 2 the
        // result is 5.
        largest = std::max(largest, v->Id);
    }
    w.Literal(L"<Variable Id='");
    // The closing Id is written as a negative number: -6 for a largest Id of 5, and -1 without
    // variables. The sum is made in 64 bits, so a largest Id of 2147483647 gives -2147483648,
    // which still fits an int, whereas adding 1 in 32 bits would overflow.
    Int(w, static_cast<int>(-(static_cast<long long>(largest) + 1)));
    w.Literal(L"' Alias='' SourceId='-1' ParentId='-1' TargetType='' Species='' AniUrl=''></Variable>"
              L"</VariableCluster></SpaceInfo>\r\n");
}
