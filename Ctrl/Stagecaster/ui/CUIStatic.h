// A text label; also the base of buttons, check boxes and radio buttons (their caption).
#pragma once

#include "CUIControl.h"

class CUIStatic : public CUIControl {
public:
    explicit CUIStatic(CUIDialog *dialog = nullptr);

    void Render(IDirect3DDevice9 *device, float elapsedTime) override;
    // A null text empties it; at most 259 characters are kept.
    HRESULT SetText(const WCHAR *text);
    const WCHAR *GetText() const { return m_strText; }

protected:
    WCHAR m_strText[260] = {};
};
