// The control-action dispatcher: the actions of a running event aimed at the controls of the
// in-scene dialogs. Each control keeps one data row per entry of a list or combo box (row n is
// entry n), or the single row of a check box or radio button; every operation here keeps the
// entries and the rows in step.
#include "base/crt.h"
#include "vocab/ParamSources.h"
#include "space/CSS_CharacterItem.h"
#include "space/EventKinds.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "d3dx/d3dx9.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"
#include "ui/CUIEditBox.h"
#include "ui/CUIListBox.h"
#include "ui/CUIRadioButton.h"
#include "ui/CUISlider.h"
#include "ui/CUIStatic.h"
#include "vocab/EventFlags.h"
#include "vocab/ActionMethods.h"

#include <algorithm>
#include <cwchar>
#include <string>

using sc::vocab::Method;
using sc::vocab::MethodOf;

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

namespace {

// Carries out the control actions of one running event. DispatchCtrlAction finds the event's
// definition, and RunCtrlActions walks its due actions, finds the dialog of each, and deletes or
// switches controls itself. In play mode it also works out a value text and passes the rest to
// RunControlMethod, which changes the toolkit control and the record's data rows together. Image
// changes go back through the owner to SetCtrlImageInfo. The caller learns the outcome from
// nextSub, continueFlag and link.
bool IsDialogTarget(ItemKind style) {
    return style == ItemKind::Dialog || style == ItemKind::Ctrl;
}

std::wstring Number(int value) {
    return std::to_wstring(value);
}

// What a control holds now: a static's or edit box's text, the selected entry's text of a list
// box (the first selected one of a multi-selection list) or combo box, a check box's or radio
// button's state as 0 or 1, a slider's value; empty for anything else.
std::wstring ControlValue(CUIControl *control) {
    // Lets a caller pass the result of a control lookup straight in: no control reads as empty
    // text.
    if (!control)
        return {};
    switch (control->GetType()) {
    case UI_CONTROL_STATIC:
        return static_cast<CUIStatic *>(control)->GetText();
    case UI_CONTROL_EDITBOX:
    case UI_CONTROL_IMEEDITBOX:
        return static_cast<CUIEditBox *>(control)->GetText();
    case UI_CONTROL_LISTBOX: {
        const UIListBoxItem *item = static_cast<CUIListBox *>(control)->GetSelectedItem();
        // With nothing selected the value is empty, the same as for a selected entry without text.
        return item ? item->strText : L"";
    }
    case UI_CONTROL_COMBOBOX: {
        const UIComboBoxItem *item = static_cast<CUIComboBox *>(control)->GetSelectedItem();
        return item ? item->strText : L"";
    }
    case UI_CONTROL_CHECKBOX:
    case UI_CONTROL_RADIOBUTTON:
        // A radio button is read through the check box class, which relies on it deriving from
        // that class.
        return Number(static_cast<CUICheckBox *>(control)->GetChecked() ? 1 : 0);
    case UI_CONTROL_SLIDER:
        return Number(static_cast<CUISlider *>(control)->GetValue());
    default:
        return {};
    }
}

// The rectangle of the last skin entry of the control with that Id.
bool SkinRect(const SpaceCtrl &record, int id, RECT &rect) {
    // The search does not stop at a match, so later entries override earlier ones: with Ids 6, 8,
    // 6 a search for 6 gives the third. rect is written on a match alone, and the callers pass it
    // uninitialised, so it may be read only after a true result.
    bool found = false;
    for (INT_PTR i = 0; i < record.Attr.SkinMap.GetSize(); ++i) {
        const auto *entry = static_cast<const SkinMapEntry *>(record.Attr.SkinMap.GetAt(i));
        if (entry->Id == id) {
            rect = RECT{entry->Left, entry->Top, entry->Right, entry->Bottom};
            found = true;
        }
    }
    return found;
}

// The new row belongs to the caller, who has to put it into a record's Data, where DeleteRow and
// DeleteRows free it. It takes just the five fields below, so later changes to the action do not
// reach it.
CtrlDataRow *RowFromAction(const CSS_EventAnimation &a) {
    auto *row = new CtrlDataRow;
    row->TargetType = a.TargetType;
    row->MainParam = a.MainParam;
    row->SubParam = a.SubParam;
    row->BoneAniParam = a.BoneAniParam;
    row->AttrID = a.AttrID;
    return row;
}

// An index without a row is ignored. Removing row n moves the later rows down by one, so the
// matching entry has to be removed as well to keep the two lists aligned.
void DeleteRow(SpaceCtrl &record, int n) {
    if (n < 0 || n >= record.Data.GetSize())
        return;
    delete static_cast<CtrlDataRow *>(record.Data.GetAt(n));
    record.Data.RemoveAt(n);
}

// The rows are freed first and the slots dropped in one go, so the indexes do not shift during the
// loop.
void DeleteRows(SpaceCtrl &record) {
    for (INT_PTR i = 0; i < record.Data.GetSize(); ++i)
        delete static_cast<CtrlDataRow *>(record.Data.GetAt(i));
    record.Data.RemoveAll();
}

// An entry text holds at most 255 characters; a longer one keeps its first 255.
template <size_t N> void SetEntryText(WCHAR (&entry)[N], const std::wstring &text) {
    // One place is kept for the terminator. With an array of 256, a text of 300 characters copies
    // 255 and puts the zero at index 255. An empty text copies nothing and empties the entry.
    const size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(entry, text.data(), n);
    entry[n] = 0;
}

// The slider's reset value: its minimum, or 0 when the minimum is below 1, at most its maximum.
void ResetSlider(CUISlider *slider) {
    int low = 0, high = 0;
    slider->GetRange(low, high);
    // A range of 5 to 20 resets to 5, and -10 to 10 resets to 0. For -10 to -3 the 0 would lie
    // above the range, so the maximum -3 is taken.
    slider->SetValue(std::min(low < 1 ? 0 : low, high));
}

// One control action on the control `record` of `dialog`, whose toolkit control is `control`
// (null when the toolkit dialog holds none of the record's style). v is the value text.
void RunControlMethod(CSI_DispatchOwner &space, const SpaceEvent &d, const RunningEvent &r,
                      const CSS_EventAnimation &a, SpaceDialog &dialog, SpaceCtrl &record,
                      CUIControl *control, const std::wstring &v) {
    const Method method = MethodOf(a.Method);
    const std::wstring &style = record.Style;
    // The caller does not check the target's kind before calling, so a Dialog target can get here
    // too. Most branches need a Ctrl target. Captions of statics and SetImageInfo do not.
    const bool ctrl = a.TargetStyle.Kind() == ItemKind::Ctrl;

    if (method == Method::AddData && ctrl) {
        if (style == L"checkbox" || style == L"radiobutton") {
            // These styles hold a single row, so the old one goes before the new one is added.
            // This happens even without a toolkit control, unlike for lists, where a row needs an
            // entry.
            DeleteRows(record);
            record.Data.Add(RowFromAction(a));
            if (style == L"radiobutton" && control) {
                auto *radio = static_cast<CUIRadioButton *>(control);
                // The state is set to what was just read, so the mark itself stays as it was.
                radio->SetCheckedInternal(radio->GetChecked(), true, false);
            } else if (control) {
                auto *check = static_cast<CUICheckBox *>(control);
                check->SetCheckedInternal(check->GetChecked(), false);
            }
        } else if (style == L"listbox" && control) {
            auto *list = static_cast<CUIListBox *>(control);
            // The row is kept only with its entry, so that row n stays entry n.
            if (FAILED(list->AddItem(v.c_str(), nullptr)))
                return;
            RECT rect;
            if (SkinRect(record, 6, rect))
                list->GetItem(list->GetSize() - 1)->rcImage = rect;
            record.Data.Add(RowFromAction(a));
        } else if (style == L"combobox" && control) {
            auto *combo = static_cast<CUIComboBox *>(control);
            // The same rule as for the list box: a failed add returns before a row is stored, so
            // neither side grows.
            if (FAILED(combo->AddItem(v.c_str(), nullptr)))
                return;
            RECT rect;
            if (SkinRect(record, 8, rect))
                combo->GetItem(combo->GetNumItems() - 1)->rcImage = rect;
            record.Data.Add(RowFromAction(a));
        }
    } else if ((method == Method::ShowCtrl || method == Method::HideCtrl) && ctrl) {
        // Passed on by Ids, so this branch works without a toolkit control.
        space.ShowCtrl(a.TargetId, a.ParentId, method == Method::ShowCtrl);
    } else if (method == Method::EditCaption) {
        if (!control)
            return;
        if (style == L"static") {
            auto *text = static_cast<CUIStatic *>(control);
            // Any event other than an attribute change shows the value text as it is.
            if (FlagOf(d.Flag) != EventFlag::SetAttr) {
                text->SetText(v.c_str());
                return;
            }
            // An attribute change shows the current character's attribute, or its Alias.
            CSS_CharacterItem *current = space.CurrentCharacterItem();
            // Without a current character of nonzero Id, or with a source Id of 0, the old text
            // stays.
            if (!current || current->Id == 0 || r.SourceId == 0)
                return;
            if (a.AttrID > 0) {
                // The loop runs to the end, so of two attributes with the same Id the last one
                // shows. If none matches, the text is not touched.
                for (INT_PTR i = 0; i < current->Attributes.GetSize(); ++i) {
                    const auto *attr = static_cast<const ItemAttribute *>(current->Attributes.GetAt(i));
                    if (attr->Id == a.AttrID)
                        text->SetText(Number(attr->Value).c_str());
                }
            } else if (a.AttrID == -1) {
                // -1 selects the alias. An AttrID of 0, or any other negative one, changes
                // nothing.
                text->SetText(current->Alias.c_str());
            }
        } else if (!ctrl) {
            return;
        } else if (style == L"editbox") {
            static_cast<CUIEditBox *>(control)->SetText(v.c_str());
        } else if (style == L"checkbox" || style == L"radiobutton" || style == L"button") {
            // Works through the static's SetText, which relies on these three classes deriving
            // from CUIStatic.
            static_cast<CUIStatic *>(control)->SetText(v.c_str());
        } else if (style == L"listbox") {
            // Replaces the text of the selected entry in place. The number of entries does not
            // change, so the data rows need no update.
            if (UIListBoxItem *item = static_cast<CUIListBox *>(control)->GetSelectedItem())
                SetEntryText(item->strText, v);
        } else if (style == L"combobox") {
            if (UIComboBoxItem *item = static_cast<CUIComboBox *>(control)->GetSelectedItem())
                SetEntryText(item->strText, v);
        }
    } else if (method == Method::SetStatus && ctrl && control) {
        // Text that is not a number converts to 0, so it unchecks a box, while "2" checks it just
        // as "1" does.
        const int value = _wtoi(v.c_str());
        if (style == L"checkbox")
            static_cast<CUICheckBox *>(control)->SetCheckedInternal(value != 0, false);
        else if (style == L"radiobutton")
            static_cast<CUIRadioButton *>(control)->SetCheckedInternal(value != 0, true, false);
        else if (style == L"slider")
            static_cast<CUISlider *>(control)->SetValue(value); // clamped; no event when unchanged
    } else if ((method == Method::RemoveCell || method == Method::ResetContents) && ctrl &&
               control) {
        // The two methods differ only for list and combo boxes: one takes out the selected entry,
        // the other all of them. An edit box or slider is reset either way.
        const bool all = method == Method::ResetContents;
        if (style == L"editbox") {
            static_cast<CUIEditBox *>(control)->SetText(L"");
        } else if (style == L"slider") {
            ResetSlider(static_cast<CUISlider *>(control));
        } else if (style == L"listbox") {
            auto *list = static_cast<CUIListBox *>(control);
            if (all) {
                list->RemoveAllItems();
                DeleteRows(record);
            } else if (const int n = list->GetSelectedIndex(); n >= 0) {
                // The index is read once, before the removal, and used for both the entry and its
                // row. Asking again afterwards could name a different entry.
                list->RemoveItem(n);
                DeleteRow(record, n);
            }
        } else if (style == L"combobox") {
            auto *combo = static_cast<CUIComboBox *>(control);
            if (all) {
                combo->RemoveAllItems();
                DeleteRows(record);
            } else if (const int n = combo->GetSelectedIndex(); n >= 0) {
                // By position: two entries may have the same text.
                combo->RemoveItem(n);
                DeleteRow(record, n);
            }
        }
    } else if (method == Method::SetCurrentCell && ctrl && control) {
        // The position comes from MainParam itself, not from the value text. -1 stands for the
        // last entry, so with five entries it becomes 4.
        int n = _wtoi(a.MainParam.c_str());
        if (style == L"listbox") {
            auto *list = static_cast<CUIListBox *>(control);
            list->SelectItem(n == -1 ? list->GetSize() - 1 : n);
        } else if (style == L"combobox") {
            auto *combo = static_cast<CUIComboBox *>(control);
            if (n == -1)
                n = combo->GetNumItems() - 1;
            // In an empty combo box -1 becomes 0 - 1 = -1 and fails this test, so nothing is
            // selected and no event is sent.
            if (n >= 0 && n < combo->GetNumItems()) {
                // Plain assignments to the fields notify nobody, so the selection change is sent
                // by hand on the next line.
                combo->m_iSelected = combo->m_iFocused = n;
                dialog.Dialog.SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, false, combo);
            }
        }
    } else if (method == Method::SetImageInfo) {
        // Mind the argument order: SetCtrlImageInfo takes the dialog first and the control second,
        // while ShowCtrl, DeleteCtrl and EnableCtrl take the control first.
        if (style == L"static" || style == L"listbox" || style == L"combobox")
            space.SetCtrlImageInfo(a.ParentId, a.TargetId, &a);
    }
}

// The control actions of the running event's definition `d`, on the space through its owner
// interface.
void RunCtrlActions(CSI_DispatchOwner &space, const SpaceEvent &d, RunningEvent *entry, bool &nextSub,
                    bool &continueFlag, EventLinkRequest &link) {
    const int count = static_cast<int>(d.Animations.GetSize());
    // With AloneAnimation at -1 just the action at AnimationIndex runs, otherwise all from there
    // to the end. With four actions and index 1 that is action 1 alone, or actions 1, 2 and 3. The
    // cap at count keeps an index past the end from reaching outside the array.
    const int end = entry->AloneAnimation == -1 ? std::min(entry->AnimationIndex + 1, count) : count;

    for (int i = std::max(entry->AnimationIndex, 0); i < end; ++i) {
        const auto &a = *static_cast<const CSS_EventAnimation *>(d.Animations[i]);
        CPtrArray &dialogs = space.DialogArray();
        // A TargetId of 0 or less visits no dialog, but the check for a following item action
        // below still takes place.
        for (INT_PTR g = 0; g < dialogs.GetSize() && a.TargetId > 0; ++g) {
            auto *dialog = static_cast<SpaceDialog *>(dialogs.GetAt(g));
            if (dialog->Id != a.ParentId)
                continue;
            // Stands before the play mode test, so deleting and switching controls also work while
            // the space is not playing.
            if (a.TargetStyle.Kind() == ItemKind::Ctrl) {
                const Method method = MethodOf(a.Method);
                if (method == Method::DeleteCtrl)
                    space.DeleteCtrl(a.TargetId, a.ParentId);
                else if (method == Method::EnableCtrl || method == Method::DisableCtrl)
                    space.EnableCtrl(a.TargetId, a.ParentId, method == Method::EnableCtrl);
            }
            // Outside play mode the controls only come and go, and are switched on and off.
            if (!space.IsPlaying())
                continue;
            // The value is either MainParam itself or what the event's source control, looked up
            // in this same dialog, holds at this moment.
            const std::wstring v = sc::vocab::SourceHas(a.ParamType, sc::vocab::kNamesItem)
                                       ? a.MainParam
                                       : ControlValue(dialog->Dialog.GetControl(d.SourceId));
            // Looked up after the possible deletion above, so no pointer to a deleted record is
            // carried over.
            if (SpaceCtrl *record = dialog->FindControl(a.TargetId)) {
                // A style without a toolkit type gives a negative number and so no control. Asking
                // by type as well as Id is what the casts by style in RunControlMethod depend on.
                const int type = ControlTypeOfStyle(record->Style);
                CUIControl *control =
                    type < 0 ? nullptr : dialog->Dialog.GetControl(record->Id, static_cast<UINT>(type));
                RunControlMethod(space, d, *entry, a, *dialog, *record, control, v);
            }
            // Set when the last action has found its dialog in play mode. It is not set if no
            // dialog matches.
            if (i == count - 1)
                nextSub = true;
        }
        // An item action after a control action goes on through the link event.
        if (IsDialogTarget(a.TargetStyle.Kind()) && space.IsPlaying() && !space.IsSuspended() &&
            i + 1 < count) {
            const auto &following = *static_cast<const CSS_EventAnimation *>(d.Animations[i + 1]);
            if (!IsDialogTarget(following.TargetStyle.Kind())) {
                // The link names the following action by its AnimationId together with the event's
                // Id and SubId, and the return leaves that action and all later ones to the
                // caller. The test above looks at count, not end, so the handover also happens
                // when a single action was due.
                continueFlag = true;
                link.RenderItem = nullptr;
                link.Kind = following.TargetStyle.Word();
                link.EventId = d.Id;
                link.SubId = d.SubId;
                link.AnimationId = following.AnimationId;
                return;
            }
        }
    }
}

} // namespace

void CSS_Space::DispatchCtrlAction(RunningEvent *entry, bool &nextSub, bool &continueFlag,
                                   EventLinkRequest &link) {
    if (!entry || Events.IsEmpty())
        return;
    SpaceEvent *definition = EventManager.FindDefinition(entry);
    // The definition found must also be of the running entry's SubId, otherwise none of its
    // actions run.
    if (!definition || definition->SubId != entry->SubId)
        return;
    RunCtrlActions(*this, *definition, entry, nextSub, continueFlag, link);
}

// Called by RunControlMethod through the owner interface. Neither loop stops at a match, so all
// controls with these two Ids are changed.
void CSS_Space::SetCtrlImageInfo(int dialogId, int controlId, const CSS_EventAnimation *action) {
    if (!action)
        return;
    const RECT rect{action->SkinLeft, action->SkinTop, action->SkinRight, action->SkinBottom};
    for (INT_PTR g = 0; g < Dialogs.GetSize(); ++g) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs.GetAt(g));
        if (dialog->Id != dialogId)
            continue;
        for (INT_PTR c = 0; c < dialog->Controls.GetSize(); ++c) {
            auto *record = static_cast<SpaceCtrl *>(dialog->Controls.GetAt(c));
            if (record->Id != controlId)
                continue;
            const int type = ControlTypeOfStyle(record->Style);
            CUIControl *control =
                type < 0 ? nullptr : dialog->Dialog.GetControl(record->Id, static_cast<UINT>(type));
            // Skipped before the skin map is touched, so a record without a toolkit control keeps
            // its old rectangle.
            if (!control)
                continue;
            if (record->Style == L"static") {
                // The first skin entry takes the rectangle and names the element; a static
                // without one shows the image on its own element.
                int index = 0;
                if (!record->Attr.SkinMap.IsEmpty()) {
                    auto *entry = static_cast<SkinMapEntry *>(record->Attr.SkinMap.GetAt(0));
                    entry->Left = rect.left;
                    entry->Top = rect.top;
                    entry->Right = rect.right;
                    entry->Bottom = rect.bottom;
                    // The element to change is the one the skin entry's Id names: an Id of 2 means
                    // element 2.
                    index = entry->Id;
                }
                // The sign is tested before the cast, because -1 as an unsigned number would
                // become a huge index.
                if (CUIElement *element =
                        index < 0 ? nullptr : control->GetElement(static_cast<UINT>(index))) {
                    // The control's Id serves as the texture number here, and opaque white leaves
                    // the image untinted.
                    element->SetTexture(record->Id, &rect, 0xFFFFFFFF);
                    element->TextureColor.Current = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
                }
            } else if (record->Style == L"listbox") {
                // Changes the selected entry alone. The skin map stays as it is, so entries added
                // later by AddData still take their rectangle from there.
                if (UIListBoxItem *item = static_cast<CUIListBox *>(control)->GetSelectedItem())
                    item->rcImage = rect;
            } else if (record->Style == L"combobox") {
                // As for the list box, without a selection nothing changes.
                if (UIComboBoxItem *item = static_cast<CUIComboBox *>(control)->GetSelectedItem())
                    item->rcImage = rect;
            }
        }
    }
}
