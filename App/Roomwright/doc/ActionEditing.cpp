/*
 * Edits the chain of actions that belongs to one event, working on copies so that the document's
 * own records are never touched here. FindActionChain looks for a stored record that fits the
 * panel's source, and LoadEvent turns such a record, or none, into the working action.
 * BuildActionChain gathers copies of the records that share its Id, and CommitChain puts the
 * working action back and hands the result to a callback. Within a chain the Id is shared and
 * SubId gives the position from 1. The remaining functions answer questions about commands and
 * flags from the vocabulary tables.
 */
#include "ActionEditing.h"

#include <algorithm>
#include <cstdint>

#include "FormatText.h"
#include "ItemMessages.h"
#include "vocab/ActionMethods.h"
#include "vocab/EventFlags.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

namespace rw {

namespace {

using sc::vocab::MethodHas;

ItemKind CategoryOfStyle(const ItemKindText &style) {
    return KindFromElement(style.Kind());
}

// Each command table is one bit of the mask, so table 3 asks for 1 << 3 = 8. The names keep the
// order of kActionMethods, which is therefore the order of the rows.
std::vector<std::wstring> OfferedFor(int table) {
    std::vector<std::wstring> names;
    for (const sc::vocab::ActionMethod &m : sc::vocab::kActionMethods)
        if (m.OfferedFor(static_cast<std::uint8_t>(1u << table)))
            names.emplace_back(m.name);
    return names;
}

} // namespace

const std::vector<std::wstring> &CommandTable(int table) {
    // The lists are built once, on the first call, and live until the program ends, so callers may
    // keep the returned reference.
    static const std::vector<std::wstring> tables[6] = {OfferedFor(0), OfferedFor(1), OfferedFor(2),
                                                        OfferedFor(3), OfferedFor(4), OfferedFor(5)};
    return tables[table >= 0 && table < 6 ? table : 0];
}

int CommandTableOf(const ItemKindText &targetStyle) {
    // The tables are numbered as the kinds.
    if (targetStyle.Is(ItemKind::Ctrl))
        return sc::vocab::KindCode(ItemKind::Ctrl);
    const ItemKind k = KindFromElement(targetStyle.Kind());
    return k == ItemKind::None ? 0 : sc::vocab::KindCode(k);
}

bool IsActorEvent(const std::wstring &flag) {
    return sc::vocab::FlagHas(flag, sc::vocab::kActorEvent);
}

bool IsMouseMoveEvent(const std::wstring &flag) {
    return sc::vocab::FlagHas(flag, sc::vocab::kMouseMove);
}

bool IsGlobalEventName(const std::wstring &name) {
    return sc::vocab::FlagHas(name, sc::vocab::kGlobalEvent);
}

bool IsAttributeCommand(const std::wstring &m) {
    return MethodHas(m, sc::vocab::kAttribute);
}

bool IsSuccessAttributeCommand(const std::wstring &m) {
    return MethodHas(m, sc::vocab::kOnSuccess);
}

bool IsWalkOrJumpCommand(const std::wstring &m) {
    return MethodHas(m, sc::vocab::kWalk | sc::vocab::kJump);
}

bool IsTurnCommand(const std::wstring &m) {
    return MethodHas(m, sc::vocab::kTurn);
}

// A method outside the table has no row and is no item command. An attribute command is excluded
// even when it takes the current node.
bool IsItemCommand(const std::wstring &m) {
    const sc::vocab::ActionMethod *row = sc::vocab::FindActionMethod(m);
    return row && row->TakesCurrentNode() && !row->Has(sc::vocab::kAttribute);
}

bool AllowsAllSpecies(const std::wstring &m) {
    return MethodHas(m, sc::vocab::kCurrentCharacter);
}

LoadedEvent LoadEvent(const EventSource &source, const EventRecord *existing, const ItemRecord *sourceItem,
                      const SpaceDocument &doc) {
    LoadedEvent out;
    out.Working = std::make_unique<EventRecord>();
    EventRecord &w = *out.Working;
    // A new chain links to its own event.
    w.LinkEvent = source.EventId;
    w.Id = source.EventId;
    w.Flag = source.Flag;
    w.SourceStyle = source.Style;
    w.SourceId = source.SourceId;
    w.ParentId = source.ParentId;
    if (existing) {
        // This assignment overwrites the fields set above, so the panel's parent, flag and style
        // are put back after it. Id and SourceId stay as the stored record has them.
        w = *existing;
        w.ParentId = source.ParentId;
        w.Flag = source.Flag;
        w.SourceStyle = source.Style;
    }
    // For a key event the panel's key and modifier replace the stored ones; for other flags both
    // parameters stay as they are.
    if (FlagOf(w.Flag) == EventFlag::OnKeyDown) {
        w.MainParam = source.Key;
        w.SubParam = source.Modifier;
    }
    const bool actor = IsActorEvent(w.Flag);
    // After this block there is at least one Animation, which the access to Animations[0] below
    // relies on.
    if (w.Animations.empty()) {
        auto *a = new AnimationRecord;
        a->TargetStyle = sc::vocab::TextOfKind(ItemKind::Back);
        if (actor && sourceItem && IsActorKind(sourceItem->Category.Kind())) {
            a->TargetStyle = a->TargetType = sc::vocab::TextOfKind(sourceItem->Category.Kind());
            a->SubParam = sourceItem->Species;
        }
        w.Animations.emplace_back(a);
    }
    // This also runs for a stored record, so its first Animation is pointed at the source again on
    // each load.
    if (actor) {
        AnimationRecord &first = *w.Animations[0];
        first.TargetStyle = w.SourceStyle;
        const ItemKind kind = CategoryOfStyle(w.SourceStyle);
        if (IsActorKind(kind)) {
            // The kind is set before the search. If no item has the source's Id, SourceIndex stays
            // -1 and the Animation keeps the target Id and species it had.
            out.SourceKind = kind;
            const std::vector<std::unique_ptr<ItemRecord>> &items = doc.SpaceItems(kind);
            for (int i = 0; i < std::ssize(items); ++i)
                if (items[i]->Id == w.SourceId) {
                    out.SourceIndex = i;
                    first.TargetId = items[i]->Id;
                    first.SubParam = items[i]->Species;
                    first.ParamSource = L"ExplorerItem";
                    break;
                }
        }
    }
    return out;
}

void RenumberChain(std::vector<std::unique_ptr<EventRecord>> &chain) {
    for (int i = 0; i < std::ssize(chain); ++i)
        chain[i]->SubId = i + 1;
}

// The chain is cleared first, so neither `events` nor `working` may live inside it. When stored
// records match, they are copied as stored and unsaved changes in `working` are not merged in.
void BuildActionChain(std::vector<std::unique_ptr<EventRecord>> &chain,
                      const std::vector<std::unique_ptr<EventRecord>> &events, const EventRecord &working) {
    chain.clear();
    for (const auto &e : events)
        if (e->Id == working.Id)
            chain.push_back(std::make_unique<EventRecord>(*e));
    if (chain.empty())
        chain.push_back(std::make_unique<EventRecord>(working));
    RenumberChain(chain);
}

bool ChainHasLoadSpace(const std::vector<std::unique_ptr<EventRecord>> &chain, int current,
                       const EventRecord &working) {
    for (int i = 0; i < std::ssize(chain); ++i) {
        // The entry at `current` may be out of date until CommitChain stores the working action,
        // so it is not consulted. With `current` outside the chain only the stored copies are
        // searched.
        const EventRecord &e = i == current ? working : *chain[i];
        for (const auto &a : e.Animations)
            if (MethodOf(a->Method) == Method::LoadSpace)
                return true;
    }
    return false;
}

void CommitChain(std::vector<std::unique_ptr<EventRecord>> &chain, const EventRecord &working, int current,
                 const std::function<void(const EventRecord &)> &write) {
    // This check also turns away an empty chain, so chain.back() below has an element to read.
    if (current < 0 || current >= std::ssize(chain))
        return;
    *chain[current] = working;
    for (const auto &e : chain)
        write(*e);
    // The closing record carries only the event's Id and a negative SubId that names the first
    // position past the chain. A chain of three actions ends with SubId -4. It goes last, after
    // the actions that stay have been written.
    EventRecord cut;
    cut.Id = chain.back()->Id;
    cut.SubId = -(std::ssize(chain) + 1);
    write(cut);
}

// Only builds the record; adding it to the chain is left to the caller. `count` is the present
// length, so with two actions the new one gets SubId 3. For an actor event without a source item,
// the target kind is set but the species is left at its default.
std::unique_ptr<EventRecord> NewChainAction(const EventRecord &working, int count, bool actorEvent,
                                            const ItemKindText &typeLabel, const ItemRecord *sourceItem) {
    auto e = std::make_unique<EventRecord>();
    e->Id = working.Id;
    e->SourceStyle = working.SourceStyle;
    e->SourceId = working.SourceId;
    e->Flag = working.Flag;
    e->MainParam = working.MainParam;
    e->SubParam = working.SubParam;
    e->ParentId = working.ParentId;
    e->StartTime = working.StartTime;
    e->LinkEvent = working.LinkEvent;
    e->SubId = count + 1;
    e->Radius = -1.0f;
    auto *a = new AnimationRecord;
    a->AnimationId = 1;
    a->TargetStyle = sc::vocab::TextOfKind(ItemKind::Back);
    if (actorEvent) {
        a->ParamSource = L"ExplorerItem";
        a->TargetStyle = a->TargetType = typeLabel;
        if (sourceItem)
            a->SubParam = sourceItem->Species;
    }
    e->Animations.emplace_back(a);
    return e;
}

bool RemoveChainAction(std::vector<std::unique_ptr<EventRecord>> &chain, int &current) {
    if (std::ssize(chain) <= 1 || current < 0 || current >= std::ssize(chain))
        return false;
    chain.erase(chain.begin() + current);
    // Erasing moves the later actions down, so the same index now means the next action. Removing
    // index 2 of three leaves two, and min(2, 1) selects index 1; removing index 0 keeps 0.
    current = std::max(0, std::min(current, static_cast<int>(chain.size()) - 1));
    RenumberChain(chain);
    return true;
}

// The pointers refer to the records in `events` and own nothing, so they must not be used after a
// record is removed.
std::vector<const EventRecord *> TopLevelEvents(const std::vector<std::unique_ptr<EventRecord>> &events) {
    std::vector<const EventRecord *> out;
    for (const auto &e : events)
        if (e->SubId == 1)
            out.push_back(e.get());
    return out;
}

std::wstring NextActionLine(const EventRecord &e, const SpaceDocument &doc) {
    std::wstring alias;
    if (e.SourceStyle.Is(ItemKind::Ctrl)) {
        // A control is looked up inside the dialog named by ParentId, not in a list of its own. If
        // the dialog, control or item is not found, the alias stays empty and the line is still
        // produced.
        if (const ItemRecord *dialog = doc.FindSpaceItem(ItemKind::Dialog, e.ParentId))
            for (const auto &c : dialog->Ctrls)
                if (c->Id == e.SourceId) {
                    alias = c->Alias;
                    break;
                }
    } else {
        const ItemKind k = CategoryOfStyle(e.SourceStyle);
        if (k != ItemKind::None)
            if (const ItemRecord *item = doc.FindSpaceItem(k, e.SourceId))
                alias = item->Alias;
    }
    std::wstring flag = e.Flag;
    // With key F, a SubParam of "true" adds " : Alt+F" to the flag, and anything else adds " : F".
    if (FlagOf(e.Flag) == EventFlag::OnKeyDown)
        flag += L" : " + std::wstring(e.SubParam == L"true" ? L"Alt+" : L"") + e.MainParam;
    return FormatText(L"[%s] %s (%s)", Sz(e.SourceStyle.Word()), Sz(alias), Sz(flag));
}

// Reads only the last record, so the result is new only while the last Id is the largest.
// NextEventId scans its whole list instead.
int NextVariableId(const std::vector<std::unique_ptr<VariableRecord>> &variables) {
    return variables.empty() ? 1 : variables.back()->Id + 1;
}

// `source` is also an output: for an actor match its SourceId is replaced by that of the item
// found. The index counts top-level records with the same flag, key and modifier, including those
// of other styles. If one record of another style comes before the match, the index is 1.
const EventRecord *FindActionChain(const SpaceDocument &doc, const std::wstring &name, EventSource &source,
                                   const std::wstring &species, int &matchedIndex) {
    matchedIndex = -1;
    const EventRecord *matched = nullptr;
    const sc::vocab::EventFlagRow *flag = sc::vocab::FindEventFlag(name);
    const bool actorName = flag && flag->Has(sc::vocab::kActorEvent) && !flag->Has(sc::vocab::kCarryEvent);
    const ItemKindText &style = source.Style;
    int c = 0;
    for (const auto &e : doc.EventList) {
        if (e->SubId != 1 || e->Flag != name || e->MainParam != source.Key || e->SubParam != source.Modifier)
            continue;
        if (!e->SourceStyle.SameWord(style)) {
            ++c;
            continue;
        }
        const ItemKind k = CategoryOfStyle(e->SourceStyle);
        if (IsActorKind(k)) {
            const ItemRecord *item = doc.FindSpaceItem(k, e->SourceId);
            // For actor events that are not carry events, a record whose item is missing or of
            // another species is passed over without being counted, so it does not shift the
            // index.
            if (actorName && (!item || item->Species != species))
                continue;
            // Actors are matched by species rather than by the SourceId passed in. The outer loop
            // goes on after a match, so a later fitting record replaces an earlier one.
            for (const auto &candidate : doc.SpaceItems(k))
                if (candidate->Id == e->SourceId && candidate->Species == species) {
                    source.SourceId = candidate->Id;
                    matched = e.get();
                    matchedIndex = c;
                    break;
                }
            ++c;
            continue;
        }
        // Other sources are matched by Id, and a ParentId of -1 accepts any parent. Here the first
        // match ends the search.
        if (e->SourceId == source.SourceId && (source.ParentId == -1 || e->ParentId == source.ParentId)) {
            matched = e.get();
            matchedIndex = c;
            break;
        }
        ++c;
    }
    return matched;
}

// The list need not be sorted by Id: 4, 9, 2 gives 10.
int NextEventId(const std::vector<std::unique_ptr<EventRecord>> &events) {
    if (events.empty())
        return 1;
    int largest = events[0]->Id;
    for (const auto &e : events)
        largest = std::max(largest, e->Id);
    return largest + 1;
}

int NodeSelectEdits(const std::wstring &method) {
    const sc::vocab::ActionMethod *row = sc::vocab::FindActionMethod(method);
    // Loading is tested before the axis, so a loading method enables all three edits (1 + 2 + 4 =
    // 7) whatever axis its row has.
    if (!row || row->Has(sc::vocab::kLoad))
        return 7;
    switch (row->axis) {
    case sc::vocab::MethodAxis::Position:
        return 1;
    case sc::vocab::MethodAxis::Rotation:
        return 4;
    case sc::vocab::MethodAxis::Size:
        return 2;
    case sc::vocab::MethodAxis::None:
        break;
    }
    // A method without an axis that takes the current node allows no value edits; one that does
    // not take it allows all.
    return row->TakesCurrentNode() ? 0 : 7;
}

} // namespace rw
