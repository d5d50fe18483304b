// The engine's requests for an action's target that the author answers in the target
// selection dialog.
#include "CNodeSelect.h"
#include "CRoomwrightDlg.h"

void CRoomwrightDlg::RunNodeSelect(const NodeSelection &request,
                                   const std::vector<std::unique_ptr<NodeCandidate>> &candidates) {
    CNodeSelect dialog(this);
    dialog.SetOwner(this);
    dialog.DoModalFor(request, &candidates);
}

void CRoomwrightDlg::ApplyNodeSelection(const NodeSelection &request, int index, const std::wstring &alias) {
    view_.SendNodeSelection(request, index, alias);
}
