// The vertical scroll bar embedded in combo boxes and list boxes: arrows with auto-repeat, a
// track and a thumb over the range start..end with a page of items.
#pragma once

#include "CUIControl.h"

class CUIScrollBar : public CUIControl {
public:
    explicit CUIScrollBar(CUIDialog *dialog = nullptr);
    ~CUIScrollBar() override = default;

    bool HandleKeyboard(UINT, WPARAM, LPARAM) override { return false; }
    bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) override;
    bool MsgProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Render(IDirect3DDevice9 *device, float elapsedTime) override;
    void UpdateRects() override;

    void SetTrackRange(int end);
    int GetTrackPos() const { return m_nPosition; }
    void SetTrackPos(int position) {
        m_nPosition = position;
        Cap();
        UpdateThumbRect();
    }
    int GetPageSize() const { return m_nPageSize; }
    void SetPageSize(int page);
    void Scroll(int delta);
    void ShowItem(int index);

    enum ARROWSTATE { CLEAR, CLICKED_UP, CLICKED_DOWN, HELD_UP, HELD_DOWN };

    bool m_bShowThumb = true;
    bool m_bDrag = false;
    RECT m_rcUpButton{};
    RECT m_rcDownButton{};
    RECT m_rcTrack{};
    RECT m_rcThumb{};
    int m_nPosition = 0;
    int m_nPageSize = 1;
    int m_nStart = 0;
    int m_nEnd = 1;
    POINT m_LastMouse{};
    ARROWSTATE m_Arrow = CLEAR;
    double m_dArrowTS = 0;

protected:
    void UpdateThumbRect();
    void Cap();
};
