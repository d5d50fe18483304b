// The "Event" group: the event names the selection can raise, bracketed where the space already
// has an Action for them, with the key and modifier of key events; and the run-mode switch.
#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>

#include <QLabel>

#include "ActionEditing.h"
#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "vocab/EventFlags.h"

#include <unordered_map>
#include <vector>

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

using namespace rw;

namespace {

const char *const kCommon[] = {
    "ON_START",        "ON_KEYDOWN",        "ON_MOUSEMOVE_LEFT",     "ON_MOUSEMOVE_RIGHT",
    "ON_MOUSEMOVE_UP", "ON_MOUSEMOVE_DOWN", "ON_MOUSEMOVE_WHEEL_UP", "ON_MOUSEMOVE_WHEEL_DOWN"};
const char *const kActor[] = {"EVENT_LBUTTONDBLCLK",
                              "EVENT_LBUTTONDOWN",
                              "EVENT_LBUTTONUP",
                              "EVENT_RBUTTONDBLCLK",
                              "EVENT_RBUTTONDOWN",
                              "EVENT_RBUTTONUP",
                              "EVENT_ACTOR_IDLETIME",
                              "EVENT_ACTOR_LOAD",
                              "EVENT_ACTOR_DELETE",
                              "EVENT_SHOW",
                              "EVENT_HIDE",
                              "EVENT_ACTOR_WALK_FOWARD",
                              "EVENT_ACTOR_WALK_BACK",
                              "EVENT_ACTOR_TURN_LEFT",
                              "EVENT_ACTOR_TURN_RIGHT",
                              "EVENT_ACTOR_TURN_UP",
                              "EVENT_ACTOR_TURN_DOWN",
                              "EVENT_ACTOR_JUMP_UP",
                              "EVENT_ACTOR_JUMP_DOWN",
                              "EV_ACTOR_ENTERGROUND",
                              "EV_ACTOR_ENTERWATER",
                              "EV_ACTOR_ENTERSLIME",
                              "EV_ACTOR_ENTERLAVA",
                              "EV_ACTOR_TOUCHJUMPPAD",
                              "EV_ACTOR_TOUCHTELEPORTER",
                              "EV_ACTOR_TOUCHCLUSTERPORTAL",
                              "EVENT_SET_ATTR",
                              "EVENT_SENSOR_RADIUS",
                              "EVENT_COLLISION",
                              "EVENT_MAP_COLLISION"};

// Builds one name list in a fixed order: the common names, then the actor names if asked for, then
// the extras. The order is what the user sees, since FillEventList adds the rows as they stand
// here.
QStringList Names(std::initializer_list<const char *> extra, bool actor) {
    QStringList list;
    for (const char *n : kCommon)
        list << QString::fromLatin1(n);
    if (actor)
        for (const char *n : kActor)
            list << QString::fromLatin1(n);
    for (const char *n : extra)
        list << QString::fromLatin1(n);
    return list;
}

// True for the start event and the mouse move names, which belong to the whole space and not to
// one item. Searching with rfind from position 0 tests the prefix alone. ON_KEYDOWN is left out
// because it also depends on the chosen key.
bool IsGlobalFlag(const std::wstring &name) {
    return FlagOf(name) == EventFlag::OnStart || name.rfind(L"ON_MOUSEMOVE_", 0) == 0;
}

} // namespace

// The position of a list is the kind number FillEventList is called with, so the order of these
// calls must not change. Rows 0 to 4 serve the item categories; rows 5 to 12 follow the order of
// the eight control templates in the explorer, from Static to Slider. For example, row 7 is the
// list with EVENT_BUTTON_CLICKED, and Button is template 2: 5 + 2 = 7.
void CRoomwrightDlg::InitEventNameLists() {
    eventNameLists_.clear();
    eventNameLists_.push_back(Names({"EVENT_SET_ATTR"}, false));
    eventNameLists_.push_back(Names({"EVENT_ATTACK", "EVENT_DEFENSE", "EVENT_DEFINE"}, true));
    eventNameLists_.push_back(Names({"EVENT_ATTACK", "EVENT_DEFENSE", "EVENT_DEFINE"}, true));
    eventNameLists_.push_back(Names({"EVENT_DEFINE", "EVENT_ACTOR_GET_ITEM", "EVENT_ACTOR_RELEASE_ITEM",
                                     "EVENT_ACTOR_WEAR_ITEM", "EVENT_ACTOR_TAKEOFF_ITEM"},
                                    true));
    eventNameLists_.push_back(Names({}, false));
    eventNameLists_.push_back(Names({}, false));
    eventNameLists_.push_back(Names({"EVENT_EDITBOX_STRING_STRING", "EVENT_EDITBOX_CHANGE_STRING"}, false));
    eventNameLists_.push_back(Names({"EVENT_BUTTON_CLICKED"}, false));
    eventNameLists_.push_back(Names({"EVENT_RADIOBUTTON_CHANGED_STRING"}, false));
    eventNameLists_.push_back(Names({"EVENT_CHECKBOX_CHANGED_STRING"}, false));
    eventNameLists_.push_back(Names({"EVENT_LISTBOX_ITEM_DBLCLK_STRING", "EVENT_LISTBOX_SELECTION_STRING",
                                     "EVENT_LISTBOX_SELECTION_END_STRING"},
                                    false));
    eventNameLists_.push_back(Names({"EVENT_COMBOBOX_SELECTION_CHANGED_STRING"}, false));
    eventNameLists_.push_back(Names({"EVENT_SLIDER_VALUE_CHANGED_STRING"}, false));
    // Kind -1 is the state without a name list of its own: the panel starts with the short list.
    FillEventList(-1);
}

// Rebuilds the event list for one kind and brackets the names that already have an Action. Kind -1
// gives the short list for no particular kind; a number outside the name lists leaves the panel
// untouched.
void CRoomwrightDlg::FillEventList(int kind) {
    auto *list = ControlAs<QListWidget>(IDC_EVENT_LIST);
    if (kind < -1 || kind >= static_cast<int>(eventNameLists_.size()))
        return;
    // The lists of rows 0 to 4 are those of the item categories, numbered as their kinds.
    const ItemKind listKind =
        IsItemCategory(sc::vocab::KindOfCode(kind)) ? sc::vocab::KindOfCode(kind) : ItemKind::None;
    // The row has to be read before clear() drops it. With no current row, currentRow() is -1 and
    // becomes 0, so the first row gets selected.
    const int remembered = std::max(0, list->currentRow());
    list->clear();
    auto *keyCombo = ControlAs<QComboBox>(IDC_KEY_COMBO);
    const std::wstring key = keyCombo->currentText().toStdWString();
    const int modifier = ComboSelection(IDC_MODIFIER_COMBO);
    // Compares an event with the chosen key and modifier. The event keeps its modifier as text:
    // modifier 0 matches "false" and 1 matches "true", while another value matches nothing. For
    // example, a key event with SubParam "true" is not found while the modifier combo stands at 0.
    const auto keyTest = [&](const EventRecord &e) {
        if (key == L"NONE" || e.MainParam != key)
            return false;
        return (modifier == 0 && e.SubParam == L"false") || (modifier == 1 && e.SubParam == L"true");
    };
    // Rule for the names that do not depend on the selected item: start and mouse move events
    // match by name alone, key events only with the chosen key and modifier.
    const auto globalRule = [&](const EventRecord &e, const std::wstring &name) {
        if (IsGlobalFlag(name) && e.Flag == name)
            return true;
        return FlagOf(name) == EventFlag::OnKeyDown && FlagOf(e.Flag) == EventFlag::OnKeyDown && keyTest(e);
    };
    // Decides whether one event brackets one name. Events of a control need both a selected dialog
    // and a selected control; events of other sources need a selected item. What the specific
    // rules do not settle falls through to globalRule.
    const auto marks = [&](const EventRecord &e, const std::wstring &name) {
        if (e.SourceStyle.Is(ItemKind::Ctrl)) {
            if (!selectedItem_ || !selectedCtrl_)
                return false;
            // A control is identified by its own Id together with that of the dialog holding it.
            if (e.ParentId == selectedItem_->Id && e.SourceId == selectedCtrl_->Id && e.Flag == name)
                return true;
            return globalRule(e, name);
        }
        if (!selectedItem_)
            return false;
        // Key names are kept out of this rule, since otherwise a match by species would bracket
        // ON_KEYDOWN whatever key is chosen.
        if (IsActorKind(listKind) && e.SourceStyle.Is(listKind) && FlagOf(name) != EventFlag::OnKeyDown &&
            e.Flag == name) {
            // Actor events count for the whole species, not just for the item they were made on.
            // If the event's source is item 3 and item 7 of the same species is selected, the name
            // is still bracketed.
            for (const auto &item : SpaceItems(listKind))
                if (item->Id == e.SourceId && item->Species == selectedItem_->Species)
                    return true;
        }
        return globalRule(e, name);
    };
    const auto add = [&](const std::wstring &name, bool bracket) {
        list->addItem(QString::fromStdWString(bracket ? L"[" + name + L"]" : name));
    };
    if (kind == -1) {
        // With no script text there is nothing to attach an event to, so a single placeholder name
        // is shown.
        if (view_.ScriptText.empty()) {
            add(L"EVENT_NONE", false);
        } else {
            bool start = false, keydown = false;
            // No key chosen, no key Action is marked: the walk ends at the first start Action.
            const bool keys = key != L"NONE";
            for (const auto &e : EventList) {
                if (start && (keydown || !keys))
                    break;
                // Only the record with SubId 1 stands for its chain; the further Actions are not
                // looked at.
                if (e->SubId != 1)
                    continue;
                start = start || FlagOf(e->Flag) == EventFlag::OnStart;
                keydown = keydown || (keys && keyTest(*e) && FlagOf(e->Flag) == EventFlag::OnKeyDown);
            }
            add(L"ON_START", start);
            add(L"ON_KEYDOWN", keydown);
        }
    } else {
        // An event marks only the name of its own flag, or, when it is a key event of the chosen
        // key, a key name: one pass over the events looks at those names alone.
        std::vector<std::wstring> names;
        // Maps a name to its rows. The value is a list of rows, so a name occurring twice would
        // have both rows tested.
        std::unordered_map<std::wstring, std::vector<size_t>> byName;
        std::vector<size_t> keyNames;
        for (const QString &n : eventNameLists_[kind]) {
            names.push_back(n.toStdWString());
            byName[names.back()].push_back(names.size() - 1);
            if (FlagOf(names.back()) == EventFlag::OnKeyDown)
                keyNames.push_back(names.size() - 1);
        }
        std::vector<char> marked(names.size(), 0);
        // Counts the rows still without a bracket, so that the pass over the events can stop as
        // soon as it reaches 0.
        size_t unmarked = names.size();
        const auto test = [&](const EventRecord &e, size_t i) {
            // The test of marked[i] keeps a row from being counted down twice, for instance when a
            // key event reaches the same row through byName and again through keyNames.
            if (!marked[i] && marks(e, names[i])) {
                marked[i] = 1;
                --unmarked;
            }
        };
        for (const auto &e : EventList) {
            if (unmarked == 0)
                break;
            if (e->SubId != 1)
                continue;
            if (const auto it = byName.find(e->Flag); it != byName.end())
                for (const size_t i : it->second)
                    test(*e, i);
            // The second way to a row, for key events. The cheap tests come first, so that the key
            // rows are visited only for an event of the chosen key.
            if (!keyNames.empty() && keyTest(*e) && FlagOf(e->Flag) == EventFlag::OnKeyDown)
                for (const size_t i : keyNames)
                    test(*e, i);
        }
        // The rows are added after the pass, so they keep the order of the name list and not that
        // of the events.
        for (size_t i = 0; i < names.size(); ++i)
            add(names[i], marked[i] != 0);
    }
    // The old row is restored by number, not by name. If row 20 was current and the new list has
    // 12 rows, none is selected here.
    if (remembered < list->count())
        list->setCurrentRow(remembered);
    // Needed after the refill, because the restored row may now hold a different name. The short
    // list of kind -1 leaves the key combos as they are.
    if (kind >= 0)
        UpdateKeyCombos();
}

// Enables the key and modifier combos only while the current row is a key event; with no current
// row both are disabled.
void CRoomwrightDlg::UpdateKeyCombos() {
    auto *list = ControlAs<QListWidget>(IDC_EVENT_LIST);
    bool on = false;
    if (QListWidgetItem *item = list->currentItem()) {
        QString text = item->text();
        // A name that has an Action is shown in brackets, which must go before FlagOf can
        // recognise it.
        text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        on = FlagOf(text.toStdWString()) == EventFlag::OnKeyDown;
    }
    EnableControl(IDC_KEY_COMBO, on);
    EnableControl(IDC_MODIFIER_COMBO, on);
}

// When no row is current, the combos keep their state.
void CRoomwrightDlg::OnSelchangeEventList() {
    if (ControlAs<QListWidget>(IDC_EVENT_LIST)->currentItem())
        UpdateKeyCombos();
}

// The bracket on a key name holds for one key and modifier, so choosing another key calls for a
// refill.
void CRoomwrightDlg::OnSelchangeKey() {
    FillEventList(GetSelectedKind());
}

// The controls SetRunMode disables in run mode and enables again afterwards. The list is built
// once, on the first call, and shared by reference.
const std::vector<int> &CRoomwrightDlg::RunModeLockedControls() {
    static const std::vector<int> ids = {IDC_RENDER_COMBO, IDC_SHADOW_COMBO, IDC_ITEM_TYPE,
                                         IDC_ALIAS,        IDC_MORE_INFO,    IDC_KIND_COMBO,
                                         IDC_ITEM_COMBO,   IDC_CTRL_COMBO,   IDC_SPACE_WIDTH,
                                         IDC_SPACE_HEIGHT, IDC_POSX,         IDC_POSY,
                                         IDC_ZOOM,         IDC_ZOOM_COMBO,   IDC_SIZEX,
                                         IDC_SIZEY,        IDC_SIZEZ,        IDC_ROTATEX,
                                         IDC_ROTATEY,      IDC_ROTATEZ,      IDC_RESOURCE_BUTTON,
                                         IDC_ACTION_BUTTON};
    return ids;
}

// Puts the panel into the given mode: check box and caption, open editors, locked controls, save
// menus and finally the engine's event handling. It does not ask whether the space can run;
// OnExecute tests that first.
void CRoomwrightDlg::SetRunMode(bool on) {
    SetCheck(IDC_EXECUTE, on);
    ControlAs<QAbstractButton>(IDC_EXECUTE)
        ->setText(on ? QStringLiteral("Action Enabled") : QStringLiteral("Action Disabled"));
    if (on) {
        attribute_.hide();
        miniMe_.hide();
        fullScreen_.hide();
    }
    for (int id : RunModeLockedControls())
        EnableControl(id, !on);
    // Run mode blocks saving. On the way back the two entries are enabled only if
    // ID_NEW_SPACE_STYLE is disabled, which serves as the sign of an open space; without one they
    // stay as they were.
    if (on) {
        EnableMenu(ID_SAVE_SPACE, false);
        EnableMenu(ID_SAVE_SPACE_AS, false);
    } else if (!MenuItem(ID_NEW_SPACE_STYLE)->isEnabled()) {
        // A space is open.
        EnableMenu(ID_SAVE_SPACE, true);
        EnableMenu(ID_SAVE_SPACE_AS, true);
    }
    view_.Control().EnableEvent(on ? TRUE : FALSE);
}

// Follows the state the check box has now: checked enters run mode, unchecked leaves it.
void CRoomwrightDlg::OnExecute() {
    if (SpaceItems(ItemKind::Back).empty()) {
        // A space without a background cannot run.
        SetCheck(IDC_EXECUTE, false);
        return;
    }
    eventInfo_.Clear();
    ResetSpaceScroll();
    // The menus disabled here are not among the controls SetRunMode handles; LeaveRunModeSteps
    // enables them again.
    if (IsChecked(IDC_EXECUTE)) {
        library_.ClearPreview();
        attribute_.hide();
        extAttribute_.hide();
        miniMe_.hide();
        fullScreen_.hide();
        for (int id : {ID_MINI_ME, ID_FULL_SCREEN, ID_RESOURCE_WINDOW})
            EnableMenu(id, false);
        SetRunMode(true);
        return;
    }
    SetRunMode(false);
    LeaveRunModeSteps();
}

// The closing steps shared by OnExecute and StopRunMode. Both call SetRunMode(false) first, which
// enables every locked control, so the panel state for a selected background has to be set after
// that.
void CRoomwrightDlg::LeaveRunModeSteps() {
    if (selectedItem_ && currentKind_ == ItemKind::Back)
        EnableItemPanelForSelection();
    for (int id : {ID_MINI_ME, ID_FULL_SCREEN, ID_RESOURCE_WINDOW})
        EnableMenu(id, true);
    ApplyItemAttributes(false);
}

// Leaves run mode whatever the check box says, where OnExecute would follow the box. Without a
// background only the box is cleared.
void CRoomwrightDlg::StopRunMode() {
    if (SpaceItems(ItemKind::Back).empty()) {
        SetCheck(IDC_EXECUTE, false);
        return;
    }
    eventInfo_.Clear();
    SetCheck(IDC_EXECUTE, false);
    SetRunMode(false);
    LeaveRunModeSteps();
}

// Closes the other windows and opens the action editor for the selected event.
void CRoomwrightDlg::OnAction() {
    library_.ClearPreview();
    attribute_.hide();
    extAttribute_.hide();
    miniMe_.hide();
    fullScreen_.hide();
    const bool shown = OpenActionEditor();
    // After a success OpenActionEditor has already left run mode, so this keeps it off; after a
    // refusal it applies the mode the check box still shows.
    SetRunMode(IsChecked(IDC_EXECUTE));
    // Has to follow SetRunMode, which enables the resource button whenever run mode is off.
    if (shown)
        EnableControl(IDC_RESOURCE_BUTTON, false);
}

// Works out the source of the selected event, looks for an existing chain and loads the action
// editor with it, or with a new event Id. Returns false after a message when the selection is
// incomplete; the editor is then not shown.
bool CRoomwrightDlg::OpenActionEditor() {
    auto *list = ControlAs<QListWidget>(IDC_EVENT_LIST);
    if (!list->currentItem()) {
        EditorMessageBox(L"Select a event before apply action!");
        return false;
    }
    QString selected = list->currentItem()->text();
    const std::wstring name = selected.remove(QLatin1Char('[')).remove(QLatin1Char(']')).toStdWString();
    auto *keyCombo = ControlAs<QComboBox>(IDC_KEY_COMBO);
    EventSource source;
    source.Flag = name;
    if (FlagOf(name) == EventFlag::OnKeyDown) {
        // Entry 0 counts as no key chosen and is refused. With no current entry at all the index
        // is -1, and the code goes on with an empty key.
        if (keyCombo->currentIndex() == 0) {
            EditorMessageBox(L"Select KeyValue!");
            return false;
        }
        if (keyCombo->currentIndex() > 0)
            source.Key = keyCombo->currentText().toStdWString();
        source.Modifier = ComboSelection(IDC_MODIFIER_COMBO) > 0 ? L"true" : L"false";
    }
    sc::vocab::ItemKindText typeLabel;
    std::wstring species;
    const std::wstring panelType = ControlAs<QLabel>(IDC_ITEM_TYPE)->text().toStdWString();
    // A global event belongs to the App, with the fixed source Id 1 and no parent. It needs no
    // selected item; if the space has a background, that becomes the selection.
    if (IsGlobalEventName(name)) {
        source.Style = sc::vocab::TextOfKind(ItemKind::App);
        typeLabel = source.Style;
        source.SourceId = 1;
        source.ParentId = -1;
        effect_.SetSourceItem(nullptr, nullptr, &AppAttributeSet, &SpeciesSets, typeLabel);
        if (!SpaceItems(ItemKind::Back).empty())
            selectedItem_ = RecordAt(SpaceItems(ItemKind::Back), 0);
    } else if (!selectedItem_) {
        EditorMessageBox(L"Select a object before apply action!");
        return false;
    } else if (currentKind_ == ItemKind::Ctrl && selectedCtrl_) {
        // For a control the style is the general control kind, while the label keeps the panel's
        // own type text. The control is the source, the dialog holding it the parent, and the
        // species is that of the dialog.
        typeLabel = panelType;
        source.Style = sc::vocab::TextOfKind(ItemKind::Ctrl);
        source.ParentId = selectedItem_->Id;
        source.SourceId = selectedCtrl_->Id;
        species = selectedItem_->Species;
    } else {
        // Other items are their own source: the style comes from the type label on the panel, and
        // -1 stands for no parent.
        source.Style = panelType;
        typeLabel = source.Style;
        source.SourceId = selectedItem_->Id;
        source.ParentId = -1;
        species = selectedItem_->Species;
    }
    int matchedIndex = -1;
    const EventRecord *matched = FindActionChain(*this, name, source, species, matchedIndex);
    // An existing chain keeps its Id, so that editing continues it; otherwise the event gets a new
    // one.
    const int eventId = matched ? matched->Id : NextEventId(EventList);
    // The control is passed only while the current kind is a control, as selectedCtrl_ may be set
    // under another kind too.
    effect_.SetSourceItem(selectedItem_, currentKind_ == ItemKind::Ctrl ? selectedCtrl_ : nullptr,
                          &AppAttributeSet, &SpeciesSets, typeLabel);
    // The editor takes the panel's key state, also for other names.
    const std::wstring key =
        keyCombo->currentIndex() >= 0 ? keyCombo->currentText().toStdWString() : std::wstring();
    const std::wstring modifier = ComboSelection(IDC_MODIFIER_COMBO) > 0 ? L"true" : L"false";
    effect_.SetAnimationRow(0);
    effect_.FillTargetLists(-1);
    // Records how many animations the chain holds as the editor opens: a chain with 3 gets the
    // count 3. The cast is needed because FindActionChain hands out a const pointer.
    if (matched)
        const_cast<EventRecord *>(matched)->SentAnimationCount = std::ssize(matched->Animations);
    effect_.LoadEvent(eventId, matched, name, source.Style, source.SourceId, source.ParentId, key, modifier);
    effect_.FillNextActionList(matchedIndex);
    effect_.show();
    // Editing and running exclude each other: run mode ends, and the run switch is disabled as
    // well.
    SetRunMode(false);
    EnableControl(IDC_EXECUTE, false);
    return true;
}
