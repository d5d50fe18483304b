/*
 * Supplies the property page's dialog id, size, caption and one text to its base class, and the
 * function that creates the page.
 */
#include "control/CStagecasterPropPage.h"

#include "control/StagecasterIds.h"
#include "control/StagecasterResources.h"

CStagecasterPropPage::CStagecasterPropPage()
    : COlePropertyPage(IDD_PROPPAGE_STAGECASTER, SIZE{kPropPageWidth, kPropPageHeight}) {}

std::wstring CStagecasterPropPage::GetCaption() const {
    return LoadModuleString(IDS_STAGECASTER_PPG_CAPTION);
}
// The text runs from 7 to 243 in a width of 250, a margin of 7 each side.
std::vector<COlePropertyPage::DialogText> CStagecasterPropPage::GetDialogTexts() const {
    return {{-1, RECT{7, 25, 243, 40}, kPropPagePlaceholder}};
}
std::wstring CStagecasterPropPage::GetPlaceholderText() const {
    return kPropPagePlaceholder;
}

IUnknown *CreateStagecasterPropPage() {
    return static_cast<IPropertyPage *>(new CStagecasterPropPage);
}
