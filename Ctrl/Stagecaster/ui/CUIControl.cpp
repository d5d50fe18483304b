/*
 * Holds the state and drawing elements common to the dialog controls. Each control owns its own
 * copies of the elements, filled slot by slot through SetElement and deleted with the control.
 */
#include "CUIControl.h"

#include "CUIDialog.h"

#include <algorithm>
#include <climits>
#include <new>

CUIControl::CUIControl(CUIDialog *dialog) : m_pDialog(dialog) {}

CUIControl::~CUIControl() {
    for (CUIElement *e : m_Elements)
        delete e;
    m_Elements.clear();
}

void CUIControl::Refresh() {
    m_bMouseOver = false;
    m_bHasFocus = false;
    for (CUIElement *e : m_Elements)
        if (e)
            e->Refresh();
}

void CUIControl::SetTextColor(D3DCOLOR color) {
    CUIElement *e = GetElement(0);
    if (e)
        e->FontColor.States[UI_STATE_NORMAL] = color;
}

void CUIControl::UpdateRects() {
    SetRect(&m_rcBoundingBox, m_x, m_y, FarEdge(m_x, m_width), FarEdge(m_y, m_height));
}

HRESULT CUIControl::SetElement(UINT index, const CUIElement *element) {
    if (!element)
        return E_INVALIDARG;
    // Slots up to the index are created first: index 4 on an empty array makes five elements. If
    // memory runs out midway, those already added stay and are freed by the destructor.
    while (m_Elements.size() <= index) {
        auto *fresh = new (std::nothrow) CUIElement{};
        if (!fresh)
            return E_OUTOFMEMORY;
        fresh->iTexture = 0;
        fresh->iFont = 0;
        m_Elements.push_back(fresh);
    }
    *m_Elements[index] = *element;
    return S_OK;
}
