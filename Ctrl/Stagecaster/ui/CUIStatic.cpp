#include "CUIStatic.h"

#include "CUIDialog.h"

#include <algorithm>
#include <cwchar>

CUIStatic::CUIStatic(CUIDialog *dialog) : CUIControl(dialog) {
    m_Type = UI_CONTROL_STATIC;
}

void CUIStatic::Render(IDirect3DDevice9 *, float elapsedTime) {
    if (!m_bVisible)
        return;
    CUIElement *element = GetElement(0);
    if (!element)
        return;
    element->FontColor.Blend(m_bEnabled ? UI_STATE_NORMAL : UI_STATE_DISABLED, elapsedTime);
    // The texture colour is not blended: the engine sets it when it gives the static a skin.
    if (element->iTexture >= 0)
        m_pDialog->DrawSprite(element, &m_rcBoundingBox);
    m_pDialog->DrawText(m_strText, element, &m_rcBoundingBox, true);
}

HRESULT CUIStatic::SetText(const WCHAR *text) {
    if (!text) {
        m_strText[0] = 0;
        return S_OK;
    }
    size_t n = std::min<size_t>(std::wcslen(text), 259);
    std::wmemcpy(m_strText, text, n);
    m_strText[n] = 0;
    return S_OK;
}
