#include "control/CStagecasterPropPage.h"

#include "control/StagecasterIds.h"
#include "control/StagecasterResources.h"

std::wstring CStagecasterPropPage::GetCaption() const {
    return LoadModuleString(IDS_STAGECASTER_PPG_CAPTION);
}
unsigned CStagecasterPropPage::GetDialogId() const {
    return IDD_PROPPAGE_STAGECASTER;
}
std::wstring CStagecasterPropPage::GetPlaceholderText() const {
    return kPropPagePlaceholder;
}

IUnknown *CreateStagecasterPropPage() {
    return new CStagecasterPropPage;
}
