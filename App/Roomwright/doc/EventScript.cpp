/*
 * Turns one Action into the XML message for the engine and keeps the document's event list in step
 * with it. WriteEventAction finds or creates the record, copies the Action into it, adjusts its
 * key and source fields, then has EventElement and VariableClusterElement write the two parts.
 * EventElement also changes the record it writes, so the stored Action ends up with the same
 * Animation numbers and parameters as the message. A deletion takes the same path, and its record
 * is erased only after the message is built.
 */
#include "EventScript.h"

#include <cstdlib>
#include <memory>

#include "FormatText.h"
#include "XmlReader.h"
#include "ItemMessages.h"
#include "vocab/ActionMethods.h"
#include "vocab/EventFlags.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

namespace rw {

namespace {

// Arguments must follow the order of the conversions, here and in the two formats below, because
// they are matched by position.
const wchar_t kConditionFormat[] =
    L"<Condition Flag='%d' Id='%d' SourceAttr='%s' SourceAttrID='%d' SourceFlag='%s' SourceValue='%d' "
    L"TargetAttr='%s' TargetAttrID='%d' TargetFlag='%s' TargetValue='%d'></Condition>\r\n";

const wchar_t kAnimationFormat[] =
    L"<Animation Method='%s' TargetStyle='%s' TargetId='%d' ParentId='%d' AnimationId='%d' ParamType='%s' "
    L"ParamSource='%s' MainParam='%s' SubParam='%s' BoneAniParam='%s' GetID='%d' CharacterAniUrl='%s' "
    L"ObjectAniUrl='%s' TransformX='%f' TransformY='%f' TransformZ='%f' AttrID='%d' AttrValue='%d' "
    L"MediaUrl='%s' ParticleUrl='%s' TextureUrl='%s' VariableId='%d' TargetType='%s' SelectType='%s' "
    L"SkinLeft='%d' SkinTop='%d' SkinRight='%d' SkinBottom='%d'></Animation>\r\n";

const wchar_t kVariableFormat[] = L"<Variable Id='%d' Alias='%s' SourceId='%d' ParentId='%d' TargetType='%s' "
                                  L"Species='%s' AniUrl='%s'></Variable>";

// Returns a temporary; a pointer taken from it with Sz lasts until the end of the full expression,
// which covers the FormatText call.
std::wstring Esc(const std::wstring &text) {
    return EscapeXmlText(text);
}

double D(float v) {
    return static_cast<double>(v);
}

// Writes the list with Ids counted from 1. The flag is 1 for start and 2 for success conditions,
// and its negative marks the closing entry.
void Conditions(std::wstring &out, const std::vector<std::unique_ptr<ConditionRecord>> &list, int flag) {
    int i = 0;
    for (const auto &c : list) {
        ++i;
        out += FormatText(kConditionFormat, flag, i, Sz(Esc(c->SourceAttr)), c->SourceAttrID,
                          Sz(Esc(c->SourceFlag)), c->SourceValue, Sz(Esc(c->TargetAttr)), c->TargetAttrID,
                          Sz(Esc(c->TargetFlag)), c->TargetValue);
    }
    // The closing entry takes the next Id: two start conditions are followed by Flag -1 and Id 3,
    // an empty list by Id 1.
    out += FormatText(kConditionFormat, -flag, i + 1, L"", 0, L"", 0, L"", 0, L"", 0);
}

} // namespace

// A method missing from the vocabulary table has no row and counts as no node method.
bool IsNodeMethod(const std::wstring &method) {
    const sc::vocab::ActionMethod *row = sc::vocab::FindActionMethod(method);
    return row && row->TakesCurrentNode();
}

// Takes the record by non-const reference because the loop below renumbers and normalises its
// Animations.
std::wstring EventElement(EventRecord &r) {
    std::wstring out = FormatText(L"<Event Id='%d' SubId='%d' SourceStyle='%s' SourceId='%d' ParentId='%d' "
                                  L"Flag='%s' StartTime='%f' LinkEvent='%d' MainParam='%s' SubParam='%s' "
                                  L"Radius='%f'>\r\n",
                                  r.Id, r.SubId, Sz(r.SourceStyle.Word()), r.SourceId, r.ParentId, Sz(r.Flag),
                                  D(r.StartTime), r.LinkEvent > 0 && r.SubId > 0 ? r.LinkEvent : -1,
                                  Sz(Esc(r.MainParam)), Sz(Esc(r.SubParam)), D(r.Radius));
    Conditions(out, r.StartConditions, 1);
    Conditions(out, r.SuccessConditions, 2);
    int i = 0;
    for (const auto &a : r.Animations) {
        a->AnimationId = ++i;
        // A node method gets its target at run time, so a GetID left from an earlier choice is
        // reset. When the method has changed to another kind, the old GetCurrentNode must go too.
        if (IsNodeMethod(a->Method)) {
            a->ParamType = L"GetCurrentNode";
            a->GetID = -1;
        } else if (a->ParamType == L"GetCurrentNode") {
            a->ParamType.clear();
        }
        // LoadSpace acts on the application, so whatever target style the record held is replaced.
        if (MethodOf(a->Method) == Method::LoadSpace)
            a->TargetStyle = sc::vocab::TextOfKind(ItemKind::App);
        out += FormatText(kAnimationFormat, Sz(a->Method), Sz(a->TargetStyle.Word()), a->TargetId,
                          a->ParentId, a->AnimationId, Sz(a->ParamType), Sz(Esc(a->ParamSource)),
                          Sz(Esc(a->MainParam)), Sz(Esc(a->SubParam)), Sz(Esc(a->BoneAniParam)), a->GetID,
                          Sz(Esc(a->CharacterAniUrl)), Sz(Esc(a->ObjectAniUrl)), D(a->TransformX),
                          D(a->TransformY), D(a->TransformZ), a->AttrID, a->AttrValue, Sz(Esc(a->MediaUrl)),
                          Sz(Esc(a->ParticleUrl)), Sz(Esc(a->TextureUrl)), a->VariableId,
                          Sz(a->TargetType.Word()), a->SelectType ? L"true" : L"false", a->SkinLeft,
                          a->SkinTop, a->SkinRight, a->SkinBottom);
    }
    // Blank Animations clear the ones removed since the Action was last shown.
    for (int blank = i + 1; blank <= r.SentAnimationCount; ++blank)
        out += FormatText(kAnimationFormat, L"", L"", -1, -1, blank, L"", L"", L"", L"", L"", -1, L"", L"",
                          0.0, 0.0, 0.0, 0, 0, L"", L"", L"", 0, L"", L"false", 0, 0, 0, 0);
    out += L"</Event>\r\n";
    return out;
}

// With project variables in use the list is skipped, and only the closing entry with Id -1 is
// written.
std::wstring VariableClusterElement(const std::vector<std::unique_ptr<VariableRecord>> &variables,
                                    bool usesProjectVariables) {
    std::wstring out = L"<VariableCluster>\r\n";
    int last = 0;
    if (!usesProjectVariables) {
        for (const auto &v : variables) {
            out += FormatText(kVariableFormat, v->Id, Sz(Esc(v->Alias)), v->SourceId, v->ParentId,
                              Sz(Esc(v->TargetType.Word())), Sz(Esc(v->Species)), Sz(Esc(v->AniUrl)));
            // Holds the Id of the record written last, not the highest, so the list is expected in
            // ascending order.
            last = v->Id;
        }
    }
    // Ids 1, 2 and 5 give a closing Id of -6.
    out += FormatText(kVariableFormat, -(last + 1), L"", -1, -1, L"", L"", L"");
    out += L"</VariableCluster>";
    return out;
}

std::wstring WriteEventAction(std::vector<std::unique_ptr<EventRecord>> &events, const EventRecord &action,
                              const std::vector<std::unique_ptr<VariableRecord>> &variables,
                              bool usesProjectVariables, const KeyChoice &key) {
    // Deletion passes -n, while the stored record carries n, so the search uses the absolute
    // value.
    const int wanted = std::abs(action.SubId);
    int found = -1;
    for (int i = 0; i < std::ssize(events); ++i)
        if (events[i]->Id == action.Id && events[i]->SubId == wanted) {
            found = i;
            break;
        }
    EventRecord *stored = found >= 0 ? events[found].get() : nullptr;
    std::unique_ptr<EventRecord> temporary;
    EventRecord *r = stored;
    if (!r) {
        if (action.SubId >= 0) {
            // The vector takes ownership and r stays valid, because growing the vector moves the
            // pointers and not the records.
            r = new EventRecord;
            events.emplace_back(r);
        } else {
            // A deletion with no stored record still needs a record to format, but must not add
            // one to the document.
            temporary = std::make_unique<EventRecord>();
            r = temporary.get();
        }
    }
    // For a deletion this also copies the negative SubId into the stored record, which is how it
    // reaches the message.
    if (r != &action)
        *r = action;
    // The key choice replaces both parameters on every write, including a re-send of a stored
    // record. Modifier index 0 gives false, any other index true.
    if (FlagOf(r->Flag) == EventFlag::OnKeyDown) {
        r->MainParam = key.Key;
        r->SubParam = key.Modifier == 0 ? L"false" : L"true";
    }
    // A source that is no item nor dialog but has a parent is one of its dialog's controls.
    const ItemKind style = r->SourceStyle.Kind();
    if (!IsItemCategory(style) && action.ParentId > 0)
        r->SourceStyle = sc::vocab::TextOfKind(ItemKind::Ctrl);
    std::wstring message = L"<SpaceInfo>\r\n<ResourceEvent>\r\n";
    message += EventElement(*r);
    message += L"</ResourceEvent>\r\n";
    message += VariableClusterElement(variables, usesProjectVariables);
    message += L"</SpaceInfo>\r\n";
    // Must come after the message is built, as r points to this record until then.
    if (action.SubId < 0 && stored)
        events.erase(events.begin() + IndexOfRecord(events, stored));
    return message;
}

} // namespace rw
