// The control's property page: dialog 200 with caption "General" and one placeholder text.
// The control has no properties, so the page exchanges no data.
#pragma once

#include "com/olecontrol.h"

#include <string>

class CStagecasterPropPage : public COlePropertyPage {
public:
    CStagecasterPropPage();

    std::wstring GetCaption() const override;
    std::vector<DialogText> GetDialogTexts() const override;
    std::wstring GetPlaceholderText() const;

private:
    ~CStagecasterPropPage() override = default;
};

IUnknown *CreateStagecasterPropPage();
