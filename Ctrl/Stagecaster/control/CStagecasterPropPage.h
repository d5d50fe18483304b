// The control's property page: dialog 200 with caption "General" and one placeholder text.
// The control has no properties, so the page exchanges no data.
#pragma once

#include "base/refcounted.h"

#include <string>

class CStagecasterPropPage : public sc::RefCountedUnknown<IUnknown> {
public:
    CStagecasterPropPage() = default;

    std::wstring GetCaption() const;
    unsigned GetDialogId() const;
    std::wstring GetPlaceholderText() const;

private:
    ~CStagecasterPropPage() override = default;
};

IUnknown *CreateStagecasterPropPage();
