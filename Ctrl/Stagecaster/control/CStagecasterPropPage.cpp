#include "control/CStagecasterPropPage.h"

#include "control/StagecasterIds.h"
#include "control/StagecasterResources.h"

HRESULT CStagecasterPropPage::QueryInterface(REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown) {
        *object = static_cast<IUnknown *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CStagecasterPropPage::Release() {
    ULONG left = --Refs;
    if (left == 0)
        delete this;
    return left;
}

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
