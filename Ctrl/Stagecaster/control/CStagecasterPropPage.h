// The control's property page: dialog 200 with caption "General" and one placeholder text.
// The control has no properties, so the page exchanges no data.
#pragma once

#include "base/unknown.h"

#include <atomic>
#include <string>

class CStagecasterPropPage : public IUnknown {
public:
    CStagecasterPropPage() = default;
    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override;

    std::wstring GetCaption() const;
    unsigned GetDialogId() const;
    std::wstring GetPlaceholderText() const;

private:
    virtual ~CStagecasterPropPage() = default;
    std::atomic<ULONG> Refs{1};
};

IUnknown *CreateStagecasterPropPage();
