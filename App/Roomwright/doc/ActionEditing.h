// The action editor's model without its windows: the command tables and event vocabularies,
// loading an event into the working Action, the chain of Actions of one event, committing the
// chain, the next-action lines, variables, and the event panel's search for an existing chain.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EventRecord.h"
#include "SpaceDocument.h"

namespace rw {

// The Command list's rows for table 0 (Back and the App) to 5 (a control target).
const std::vector<std::wstring> &CommandTable(int table);
// The table of a target style: Back 0, Character 1, NPC 2, Object 3, Dialog 4, Ctrl 5; 0 otherwise.
int CommandTableOf(const ItemKindText &targetStyle);

// Event flags whose first Animation acts on the source item.
bool IsActorEvent(const std::wstring &flag);
bool IsMouseMoveEvent(const std::wstring &flag);
// The eight names every source lists; their Actions always have the App as source.
bool IsGlobalEventName(const std::wstring &name);
bool IsAttributeCommand(const std::wstring &method);
bool IsSuccessAttributeCommand(const std::wstring &method);
bool IsWalkOrJumpCommand(const std::wstring &method);
bool IsTurnCommand(const std::wstring &method);
// The item commands, for which the bone and transform animation lists choose.
bool IsItemCommand(const std::wstring &method);
// Commands for which "All Species" may stand.
bool AllowsAllSpecies(const std::wstring &method);

// The source of the event being edited, as the event panel names it.
struct EventSource {
    int EventId = 1;
    std::wstring Flag;
    ItemKindText Style; // the source's kind word as the panel shows it
    int SourceId = -1;
    int ParentId = -1;
    std::wstring Key;      // key text of ON_KEYDOWN
    std::wstring Modifier; // "true" or "false"
};

// The working Action built for an event: from the document's record when there is one, else a
// fresh Action with one Animation on "Back" (on the source item for an actor event). The
// Action's link, start time and distance never carry over from a previous event.
struct LoadedEvent {
    std::unique_ptr<EventRecord> Working;
    sc::vocab::ItemKind SourceKind = sc::vocab::ItemKind::None; // Character, NPC or Object for actor events
    int SourceIndex = -1; // position of the source item in its space list
};
LoadedEvent LoadEvent(const EventSource &source, const EventRecord *existing, const ItemRecord *sourceItem,
                      const SpaceDocument &doc);

// The chain: copies of every record of `events` with the working Action's Id, in document
// order, or a copy of the working Action alone; SubIds renumbered 1 .. n.
void BuildActionChain(std::vector<std::unique_ptr<EventRecord>> &chain,
                      const std::vector<std::unique_ptr<EventRecord>> &events, const EventRecord &working);
void RenumberChain(std::vector<std::unique_ptr<EventRecord>> &chain);
// Whether some Animation of the chain has "LoadSpace" (the working copy stands for the current).
bool ChainHasLoadSpace(const std::vector<std::unique_ptr<EventRecord>> &chain, int current,
                       const EventRecord &working);

// Set: the working Action goes into the chain at `current`; every Action is written in order,
// then the deletion of the sub-events beyond the chain. Nothing without a current Action.
void CommitChain(std::vector<std::unique_ptr<EventRecord>> &chain, const EventRecord &working, int current,
                 const std::function<void(const EventRecord &)> &write);

// The Action that "+" appends: the working Action's event fields, SubId count + 1, Radius -1,
// one Animation on "Back" (for an actor event on the source's kind and species).
std::unique_ptr<EventRecord> NewChainAction(const EventRecord &working, int count, bool actorEvent,
                                            const ItemKindText &typeLabel, const ItemRecord *sourceItem);
// Removes the current Action; `current` stays or becomes the new last. False when the chain
// holds one Action.
bool RemoveChainAction(std::vector<std::unique_ptr<EventRecord>> &chain, int &current);

// The top-level events (SubId 1) of the document, in order.
std::vector<const EventRecord *> TopLevelEvents(const std::vector<std::unique_ptr<EventRecord>> &events);
// "[style] alias (flag)"; for ON_KEYDOWN the flag is followed by " : ", "Alt+" and the key.
std::wstring NextActionLine(const EventRecord &event, const SpaceDocument &doc);

// One past the last variable's Id, 1 for the first.
int NextVariableId(const std::vector<std::unique_ptr<VariableRecord>> &variables);

// The event panel's search for the chain of `name` from `source` (its Style, SourceId, ParentId,
// Key and Modifier), with the species of a selected actor. `matchedIndex` is the position
// among the counted records; -1 without a match.
const EventRecord *FindActionChain(const SpaceDocument &doc, const std::wstring &name, EventSource &source,
                                   const std::wstring &species, int &matchedIndex);
// The Id of a new event: one more than the largest, 1 for an empty list.
int NextEventId(const std::vector<std::unique_ptr<EventRecord>> &events);

// Which value edits of the target selection a method enables: bits 1 position, 2 size,
// 4 rotation; all for the loading methods and for methods outside the table.
int NodeSelectEdits(const std::wstring &method);

} // namespace rw
