// The messages that carry one Action of an event chain to the engine, with the variables that
// go with every such message, and the storing of the Action into the document's event list.
#pragma once

#include <string>

#include "EventRecord.h"
#include "RecordList.h"

namespace rw {

// Whether the Animation method names its target through the host's current node.
bool IsNodeMethod(const std::wstring &method);

// The Event element of one Action: its conditions with their closing entries, its Animations
// (renumbered and normalised in place) and the blank Animations up to SentAnimationCount.
std::wstring EventElement(EventRecord &action);

// The VariableCluster element: every variable (unless the variables belong to another
// project), then the closing variable that deletes the engine's higher ones.
std::wstring VariableClusterElement(const std::vector<std::unique_ptr<VariableRecord>> &variables,
                                    bool usesProjectVariables);

// The state of the event panel's key combos that an ON_KEYDOWN Action takes when written:
// the text of the key combo's selection and the index of the modifier combo's.
struct KeyChoice {
    std::wstring Key;
    int Modifier = 0;
};

// Stores `action` into `events` under its Id and SubId (replacing the record with the same
// pair, else appending) and returns the SpaceInfo message that sends it. A negative SubId -n
// sends only the deletion of sub-events n and up, and removes the document's record of sub id n.
// Re-sending a record that is itself in `events` keeps the record as it is.
std::wstring WriteEventAction(std::vector<std::unique_ptr<EventRecord>> &events, const EventRecord &action,
                              const std::vector<std::unique_ptr<VariableRecord>> &variables,
                              bool usesProjectVariables, const KeyChoice &key);

} // namespace rw
