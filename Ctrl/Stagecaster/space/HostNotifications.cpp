// The messages the event engine sends its host through the SpaceAction control event. The host
// parses them, so their names, attribute order and number formats are fixed; every text value
// is escaped, so that a name or parameter with an apostrophe cannot break the message.
#include "base/format.h"
#include "vocab/ParamSources.h"
#include "base/textappender.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_Space.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "space/SpaceOwner.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "events/FiredEvent.h"
#include "events/SpaceEvent.h"
#include "space/XmlEscape.h"
#include "render/CSR_MeshData.h"
#include "vocab/EventFlags.h"
#include "vocab/ActionMethods.h"

#include <charconv>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using sc::vocab::Method;
using sc::vocab::MethodOf;

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

namespace {

const wchar_t *TrueFalse(bool value) {
    return value ? L"true" : L"false";
}

// One Attr element per attribute of the item, in its order.
std::wstring AttributeList(const CSS_ObjectItem &item) {
    std::wstring out;
    for (INT_PTR i = 0; i < item.Attributes.GetSize(); ++i) {
        auto *attr = static_cast<const ItemAttribute *>(item.Attributes[i]);
        out += sc::Format(L"<Attr ID='%d' Value='%d'></Attr>", attr->Id, attr->Value);
    }
    return out;
}

// The pieces of a message appended as the format conversions would print them: literal text,
// an int in decimal, an escaped text (ending, as "%s" does, at an embedded NUL), a truth value
// and a real as "%f".
struct Escaped {
    const std::wstring &text;
};
struct Truth {
    bool value;
};
struct Fixed {
    float value;
};

template <size_t N> void AppendPiece(sc::TextAppender &out, const wchar_t (&literal)[N]) {
    out.Literal(literal);
}

void AppendPiece(sc::TextAppender &out, int value) {
    out.Decimal(value);
}

void AppendPiece(sc::TextAppender &out, Escaped text) {
    sc::AppendEscapedXml(out, sc::AsPrinted(text.text));
}

void AppendPiece(sc::TextAppender &out, Truth truth) {
    if (truth.value)
        out.Literal(L"true");
    else
        out.Literal(L"false");
}

void AppendPiece(sc::TextAppender &out, Fixed real) {
    out.Fixed(real.value);
}

// The texts FireEvent messages are written into, kept from one message to the next so that a
// message costs no allocation: a text of its size would be a large allocation every time. A
// host may answer a message with another inside the send, so each send takes its own.
class MessageText {
public:
    MessageText() {
        if (!Spare().empty()) {
            text_ = std::move(Spare().back());
            Spare().pop_back();
        }
        text_.clear();
    }
    ~MessageText() { Spare().push_back(std::move(text_)); }
    MessageText(const MessageText &) = delete;
    MessageText &operator=(const MessageText &) = delete;
    std::wstring &Text() { return text_; }

private:
    static std::vector<std::wstring> &Spare() {
        thread_local std::vector<std::wstring> spare;
        return spare;
    }
    std::wstring text_;
};

template <class... Pieces> void AppendPieces(sc::TextAppender &out, const Pieces &...pieces) {
    (AppendPiece(out, pieces), ...);
}

} // namespace

void CSS_Space::SendSpaceAction(const std::wstring &text) {
    if (OwnerControl)
        OwnerControl->FireSpaceAction(text);
}

void CSS_Space::SendFireEvent(const FiredEvent *event) {
    if (!event || !OwnerControl)
        return;
    const FiredEvent &e = *event;
    // The source's species and alias are those of the item as it is now, not the event's.
    static const std::wstring kNone;
    const std::wstring *species = &kNone, *alias = &kNone;
    ItemKind kind;
    if (ActorKindOf(e.SourceType, kind)) {
        if (const CSS_ObjectItem *item = FindItem(kind, e.SourceID)) {
            species = &item->Species;
            alias = &item->Alias;
        }
    } else if (e.SourceType.Is(ItemKind::Ctrl)) {
        // A control's alias, from the last dialog of that Id that has the control.
        for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
            auto *dialog = static_cast<const SpaceDialog *>(Dialogs[i]);
            if (dialog->Id != e.ParentId)
                continue;
            if (const SpaceCtrl *control = dialog->FindControl(e.SourceID))
                alias = &control->Alias;
        }
    }
    // A message whose echo is remembered is written straight into the remembered text, which
    // keeps its room from one message to the next; any other into a spare one.
    const bool remember = MayRememberSentEcho(e, *species, *alias);
    std::optional<MessageText> message;
    if (!remember)
        message.emplace();
    std::wstring &text = remember ? lastSentEcho_.text : message->Text();
    text.clear();
    {
        sc::TextAppender out(text);
        AppendPieces(out, L"<FireEvent><Event ID='", e.ID, L"' SubID='", e.SubID, L"' SourceType='",
                     Escaped{e.SourceType.Word()}, L"' SourceID='", e.SourceID, L"' SourceSpecies='",
                     Escaped{*species}, L"' SourceAlias='", Escaped{*alias}, L"' ParentId='", e.ParentId,
                     L"' EventFlag='", Escaped{e.EventFlag}, L"' MainParam='", Escaped{e.MainParam},
                     L"' SubParam='", Escaped{e.SubParam}, L"' Animation='", e.Animation, L"' TargetNode='",
                     e.TargetNode, L"' AloneAnimation='", Truth{e.AloneAnimation != 0},
                     L"' SelfEvent='true' FirstEvent='", Truth{e.FirstEvent != 0}, L"' Delta='", e.Delta,
                     L"' SensorType='", Escaped{e.SensorType}, L"' SensorID='", e.SensorID, L"'>");
        if (e.HasTransform) {
            const EventTransform &t = e.Transform;
            AppendPieces(out, L"<Tranform XPosition='", Fixed{t.XPosition}, L"' YPosition='",
                         Fixed{t.YPosition}, L"' ZPosition='", Fixed{t.ZPosition}, L"' XSize='",
                         Fixed{t.XSize}, L"' YSize='", Fixed{t.YSize}, L"' ZSize='", Fixed{t.ZSize},
                         L"' XRotate='", Fixed{t.XRotate}, L"' YRotate='", Fixed{t.YRotate}, L"' ZRotate='",
                         Fixed{t.ZRotate}, L"' XActorPos='", Fixed{t.XActorPos}, L"' YActorPos='",
                         Fixed{t.YActorPos}, L"' ZActorPos='", Fixed{t.ZActorPos}, L"'></Tranform>");
        }
        out.Literal(L"</Event></FireEvent>");
    }
    if (remember)
        RememberSentEcho(e, *species);
    OwnerControl->FireSpaceAction(text);
}

namespace {

// A value written as it is and read back as written: printable ASCII that needs no escape.
bool IsPlainEchoValue(const std::wstring &value) {
    for (const wchar_t c : value)
        if (c < 0x20 || c > 0x7E || c == L'&' || c == L'<' || c == L'>' || c == L'\'' || c == L'"')
            return false;
    return true;
}

} // namespace

bool CSS_Space::MayRememberSentEcho(const FiredEvent &e, const std::wstring &species,
                                    const std::wstring &alias) {
    SentEcho &sent = lastSentEcho_;
    sent.known = false;
    if (sent.taken)
        return false; // the event taken is still read: this message is read from its text
    for (const std::wstring *value :
         {&e.SourceType.Word(), &species, &alias, &e.EventFlag, &e.MainParam, &e.SubParam, &e.SensorType})
        if (!IsPlainEchoValue(*value))
            return false;
    return !e.HasTransform;
}

void CSS_Space::RememberSentEcho(const FiredEvent &e, const std::wstring &species) {
    SentEcho &sent = lastSentEcho_;
    // What ReadFiredEventFields reads from the message into a new event. The fields it does not
    // read are never set here and keep a new event's values; those it reads are set in place, so
    // that the texts keep their rooms from one message to the next.
    FiredEvent &r = sent.event;
    r.ID = e.ID;
    r.SubID = e.SubID;
    r.SourceType = e.SourceType;
    r.SourceID = e.SourceID;
    r.SourceSpecies = species;
    r.ParentId = e.ParentId;
    r.EventFlag = e.EventFlag;
    r.MainParam = e.MainParam;
    r.SubParam = e.SubParam;
    r.Animation = e.Animation;
    r.TargetNode = e.TargetNode;
    r.AloneAnimation = e.AloneAnimation != 0 ? 1 : 0;
    r.SelfEvent = 1;
    r.FirstEvent = e.FirstEvent != 0 ? 1 : 0;
    r.Delta = e.Delta;
    r.SensorType = e.SensorType;
    r.SensorID = e.SensorID;
    sent.known = true;
}

const FiredEvent *CSS_Space::TakeSentEcho(std::wstring_view text) {
    SentEcho &sent = lastSentEcho_;
    if (!sent.known || text != sent.text)
        return nullptr;
    sent.known = false;
    sent.taken = true;
    return &sent.event;
}

void CSS_Space::ReleaseSentEcho() {
    lastSentEcho_.taken = false;
}

bool CSS_Space::RequestCurrentNode(const SpaceEvent *definition, int targetId,
                                   const CSS_EventAnimation *action, std::wstring &out) {
    if (!definition || !action)
        return false;
    const SpaceEvent &d = *definition;
    const CSS_EventAnimation &a = *action;
    const sc::vocab::ItemKindText *kindText =
        sc::vocab::SourceIs(a.ParamSource, sc::vocab::ParamSource::ExplorerItem) ? &a.TargetType
                                                                                 : &a.TargetStyle;
    std::wstring species = a.SubParam;
    CtrlDataRow row; // the record's kind outlives the branch that reads it
    if (sc::vocab::SourceHas(a.ParamSource, sc::vocab::kFromRecord)) {
        if (!GetParamValue(definition, action, row))
            return false;
        kindText = &row.TargetType;
        species = row.SubParam;
    }
    if (!kindText->Has(sc::vocab::kSpaceItem))
        return false;
    const ItemKind kind = kindText->Kind();
    const std::wstring &kindWord = kindText->Word();
    const CPtrArray &items = ItemArray(kind);

    std::wstring species_elements;
    std::wstring url;
    if (!species.empty()) {
        // With SelectType, only the item nearest to the current character is offered.
        const CSS_ObjectItem *candidate = nullptr;
        if (sc::vocab::SourceIs(a.ParamSource, sc::vocab::ParamSource::ExplorerItem) && a.SelectType &&
            CurrentCharacter) {
            D3DXVECTOR3 own{};
            if (Render.GetItemPosition(CurrentCharacter->Id, sc::vocab::TextOfKind(ItemKind::Character), &own)) {
                float best = std::numeric_limits<float>::max();
                for (INT_PTR i = 0; i < items.GetSize(); ++i) {
                    auto *item = static_cast<const CSS_ObjectItem *>(items[i]);
                    D3DXVECTOR3 p{};
                    if (!Render.GetItemPosition(item->Id, kindWord, &p))
                        continue;
                    float dx = p.x - own.x, dy = p.y - own.y, dz = p.z - own.z;
                    float distance = dx * dx + dy * dy + dz * dz;
                    if (distance < best) {
                        best = distance;
                        candidate = item;
                    }
                }
            }
        }
        for (INT_PTR i = 0; i < items.GetSize(); ++i) {
            auto *item = static_cast<const CSS_ObjectItem *>(items[i]);
            if (item->Species == species) {
                url = item->FileUrl;
                break;
            }
        }
        for (INT_PTR i = 0; i < items.GetSize(); ++i) {
            auto *item = static_cast<const CSS_ObjectItem *>(items[i]);
            if (!item->SpaceItem || (targetId >= 1 && item->Id != targetId) ||
                (candidate && item != candidate) || item->Species != species)
                continue;
            species_elements +=
                sc::Format(L"<Species Id='%d' Alias='%s'/>", item->Id, XmlEscape(item->Alias));
        }
    }
    const bool asks = MethodOf(a.Method) == Method::LoadItem || MethodOf(a.Method) == Method::ActorLoad ||
                      !species_elements.empty();
    if (!asks)
        return false;
    out = sc::Format(L"<FromSpaceEvent EventTag='%s' EventId='%d' SubID='%d' SourceId='%d' AnimationId='%d' "
                     L"Method='%s' TagetType='%s' Species='%s' Url='%s'>",
                     L"OnCurrentNode", d.Id, d.SubId, d.SourceId, a.AnimationId, XmlEscape(a.Method),
                     XmlEscape(kindWord), XmlEscape(species), XmlEscape(url)) +
          species_elements + L"</FromSpaceEvent>";
    NodeRequestPending = true;
    return true;
}

void CSS_Space::SendExitApplication() {
    SendSpaceAction(sc::Format(L"<FromSpaceEvent EventTag='%s' SourceType='%s' SourceId='-1' SourceAlias='' "
                               L"ParentId='-1' ParentType='' EventParam=''></FromSpaceEvent>",
                               L"ExitApplication", L"App"));
}

void CSS_Space::ReportEditClick(POINT point) {
    // The hit becomes the renderer's selection (the dialog's Id or -1 for items, the Id or -1
    // for a dialog) and is reported.
    auto report = [&](const wchar_t *kind, int selectedDialogId, int selectedId, int id,
                      const std::wstring &alias, int parentId, const wchar_t *parentType) {
        Render.SelectedKind = kind;
        Render.SelectedDialogId = selectedDialogId;
        Render.SelectedId = selectedId;
        SendSpaceAction(
            sc::Format(L"<FromSpaceEvent EventTag='%s' SourceType='%s' SourceId='%d' SourceAlias='%s' "
                       L"ParentId='%d' ParentType='%s' EventParam=''></FromSpaceEvent>",
                       L"OnClick", kind, id, XmlEscape(alias), parentId, parentType));
    };
    // A script control of a dialog, else the dialog itself.
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs[i]);
        if (const SpaceCtrl *control = dialog->FindControl(dialog->ControlAtPoint(point))) {
            report(L"Ctrl", dialog->Id, control->Id, control->Id, control->Alias, dialog->Id, L"Dialog");
            return;
        }
        if (dialog->ContainsPoint(point)) {
            report(L"Dialog", dialog->Id, -1, dialog->Id, dialog->Alias, 0, L"");
            return;
        }
    }
    // The items the renderer draws, Objects first, then NPCs, then Characters, in its order.
    for (ItemKind kind : {ItemKind::Object, ItemKind::NPC, ItemKind::Character}) {
        const wchar_t *word = KindWord(kind);
        for (INT_PTR i = 0; i < Render.Items.GetSize(); ++i) {
            auto *render = static_cast<CSR_RenderItem *>(Render.Items[i]);
            if (render->Kind.Word() != word || !render->Mesh)
                continue;
            const CSS_ObjectItem *item = FindItem(kind, render->Id);
            if (!item || !item->SpaceItem)
                continue;
            if (!Render.HasItemObjects(render->Id, word) || !Render.PickItem(render->Mesh, point))
                continue;
            report(word, -1, item->Id, item->Id, item->Alias, 0, L"");
            return;
        }
    }
    if (!BackItems.IsEmpty()) {
        auto *back = static_cast<const CSS_ObjectItem *>(BackItems[0]);
        report(L"Back", -1, back->Id, back->Id, back->Alias, 0, L"");
    }
}

void CSS_Space::ReportEventEnd(SpaceEvent *definition, const CSS_EventAnimation *action, int sourceId,
                               CSS_ObjectItem *target) {
    if (!definition || !action)
        return;
    const SpaceEvent &d = *definition;
    if (action->TargetStyle.Kind() == ItemKind::Back && !BackItems.IsEmpty())
        target = static_cast<CSS_ObjectItem *>(BackItems[0]);
    const bool passed =
        CheckConditions(1, definition, FlagOf(d.Flag) == EventFlag::OnStart ? 1 : sourceId, target, true);
    // On success the attribute action would change the target here; the engine has no attribute
    // actions yet, so the report carries the attributes as they are.

    std::wstring text =
        sc::Format(L"<SpaceEventEnd EventID='%d' SourceType='%s' SourceID='%d' SucessFlag='%s'>\r\n", d.Id,
                   XmlEscape(d.SourceStyle.Word()), d.SourceId, TrueFalse(passed));
    ItemKind kind;
    if (ActorKindOf(d.SourceStyle, kind)) {
        if (const CSS_ObjectItem *source = FindItem(kind, d.SourceId))
            text += sc::Format(L"<SourceAttr Type='%s' Id='%d' Species='%s'>",
                               XmlEscape(d.SourceStyle.Word()), source->Id, XmlEscape(source->Species)) +
                    AttributeList(*source) + L"</SourceAttr>";
    }
    if (target && !target->Attributes.IsEmpty())
        text += sc::Format(L"<TargetAttr Type='%s' Id='%d' Species='%s'>",
                           XmlEscape(action->TargetStyle.Word()), target->Id, XmlEscape(target->Species)) +
                AttributeList(*target) + L"</TargetAttr>";
    text += L"</SpaceEventEnd>";
    SendSpaceAction(text);
}

void CSS_Space::SendSpaceDump() {
    SendSpaceAction(L"<SpaceDump><DumpMap EventID='1'></DumpMap></SpaceDump>\r\n");
}
