/*
 * Keeps a scroll position within a range, lays out the arrows, track and thumb for it, and turns
 * mouse input into position changes. Scroll, SetPageSize and SetTrackRange run Cap and then
 * UpdateThumbRect, so the thumb is placed from a position that is already limited. HandleMouse
 * leaves the pointer and the arrow state for Render, which repeats a held arrow, so the repeat
 * advances only as frames are drawn. A drag runs the other way: the thumb is placed first and the
 * position is derived from it.
 */
#include "CUIScrollBar.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/window.h"

#include <algorithm>

namespace {
// Grab offset of the thumb being dragged (one drag at a time in the module).
int s_thumbOffsetY = 0;
} // namespace

CUIScrollBar::CUIScrollBar(CUIDialog *dialog) : CUIControl(dialog) {
    m_Type = UI_CONTROL_SCROLLBAR;
}

void CUIScrollBar::UpdateRects() {
    CUIControl::UpdateRects();
    // The arrow buttons are squares as high as the bar is wide, and the track is what lies between
    // them. A box 20 wide running from 0 to 200 gives the up arrow 0..20, the track 20..180 and
    // the down arrow 180..200.
    SetRect(&m_rcUpButton, m_rcBoundingBox.left, m_rcBoundingBox.top, m_rcBoundingBox.right,
            AddCoordinates(m_rcBoundingBox.top, RectWidth(m_rcBoundingBox)));
    SetRect(&m_rcDownButton, m_rcBoundingBox.left,
            AddCoordinates(m_rcBoundingBox.bottom, -int64_t{RectWidth(m_rcBoundingBox)}), m_rcBoundingBox.right,
            m_rcBoundingBox.bottom);
    SetRect(&m_rcTrack, m_rcUpButton.left, m_rcUpButton.bottom, m_rcDownButton.right, m_rcDownButton.top);
    m_rcThumb.left = m_rcUpButton.left;
    m_rcThumb.right = m_rcUpButton.right;
    // Last, because the thumb's height and place are taken from the new m_rcTrack.
    UpdateThumbRect();
}

void CUIScrollBar::UpdateThumbRect() {
    // In 64 bits: the range and the page come from scripts, and their products with the track
    // would leave the int range.
    const int64_t range = int64_t{m_nEnd} - m_nStart;
    // The strict comparison also keeps maxPosition above zero for the division below. With a track
    // of 200, a range of 50 and a page of 10, the thumb is 40 high; position 20 then puts it 20 *
    // 160 / 40 = 80 below the track's top.
    if (range > m_nPageSize) {
        const int64_t trackHeight = RectHeight(m_rcTrack);
        // At least 8, and no taller than the track (a negative page would make it so).
        const int64_t thumbHeight =
            std::clamp<int64_t>(trackHeight * m_nPageSize / range, 8, std::max<int64_t>(trackHeight, 8));
        const int64_t maxPosition = range - m_nPageSize;
        m_rcThumb.top = AddCoordinates(m_rcTrack.top,
                                       (int64_t{m_nPosition} - m_nStart) * (trackHeight - thumbHeight) / maxPosition);
        m_rcThumb.bottom = AddCoordinates(m_rcThumb.top, thumbHeight);
        m_bShowThumb = true;
    } else {
        // Everything fits on one page: the thumb collapses to zero height, so PtInRect can no
        // longer hit it, and Render shows the bar as disabled.
        m_rcThumb.bottom = m_rcThumb.top;
        m_bShowThumb = false;
    }
}

// Limits the position so that the last page ends at m_nEnd: with 0..50 and a page of 10, position
// 45 becomes 40. A range that fits in one page returns to m_nStart.
void CUIScrollBar::Cap() {
    if (m_nPosition < m_nStart || m_nEnd - m_nStart <= m_nPageSize)
        m_nPosition = m_nStart;
    else if (m_nPosition + m_nPageSize > m_nEnd)
        m_nPosition = m_nEnd - m_nPageSize;
}

void CUIScrollBar::SetTrackRange(int end) {
    m_nStart = 0;
    m_nEnd = end;
    Cap();
    UpdateThumbRect();
}

void CUIScrollBar::SetPageSize(int page) {
    m_nPageSize = page;
    Cap();
    UpdateThumbRect();
}

void CUIScrollBar::Scroll(int delta) {
    m_nPosition += delta;
    Cap();
    UpdateThumbRect();
}

void CUIScrollBar::ShowItem(int index) {
    if (index < 0)
        index = 0;
    if (index >= m_nEnd)
        index = m_nEnd - 1;
    if (m_nPosition > index)
        m_nPosition = index;
    else if (m_nPosition + m_nPageSize <= index)
        m_nPosition = index - m_nPageSize + 1;
    UpdateThumbRect();
}

bool CUIScrollBar::HandleMouse(UINT msg, POINT pt, WPARAM, LPARAM) {
    m_LastMouse = pt;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (PtInRect(&m_rcUpButton, pt)) {
            SetCapture(FWGetHWND());
            // The arrows step without Cap, so each tests its own limit first; the down arrow stops
            // once the page reaches m_nEnd.
            if (m_nPosition > m_nStart)
                --m_nPosition;
            UpdateThumbRect();
            // Starts the repeat: Render measures the first delay from this time stamp.
            m_Arrow = CLICKED_UP;
            m_dArrowTS = FWGetTime();
            return true;
        }
        if (PtInRect(&m_rcDownButton, pt)) {
            SetCapture(FWGetHWND());
            if (m_nPosition + m_nPageSize < m_nEnd)
                ++m_nPosition;
            UpdateThumbRect();
            m_Arrow = CLICKED_DOWN;
            m_dArrowTS = FWGetTime();
            return true;
        }
        if (PtInRect(&m_rcThumb, pt)) {
            SetCapture(FWGetHWND());
            m_bDrag = true;
            // Remembers where inside the thumb it was grabbed, so that the first move does not
            // make it jump to the pointer.
            s_thumbOffsetY = PointOffset(pt.y, m_rcThumb.top);
            return true;
        }
        if (m_rcThumb.left <= pt.x && pt.x < m_rcThumb.right) {
            SetCapture(FWGetHWND());
            // A press on the track beside the thumb moves by a page less one item: with a page of
            // 10 it scrolls 9, leaving one item of the old page in view.
            if (m_rcThumb.top > pt.y && m_rcTrack.top <= pt.y) {
                Scroll(-(m_nPageSize - 1));
                return true;
            }
            if (m_rcThumb.bottom <= pt.y && m_rcTrack.bottom > pt.y) {
                Scroll(m_nPageSize - 1);
                return true;
            }
        }
        break;
    case WM_LBUTTONUP:
        m_bDrag = false;
        ReleaseCapture();
        // During a drag the thumb may rest between two positions; this snaps it to the exact place
        // of m_nPosition.
        UpdateThumbRect();
        m_Arrow = CLEAR;
        break;
    case WM_MOUSEMOVE:
        if (m_bDrag) {
            int height = RectHeight(m_rcThumb);
            // The thumb follows the pointer within the track, keeping its height.
            int64_t top = int64_t{pt.y} - s_thumbOffsetY;
            if (top < m_rcTrack.top)
                top = m_rcTrack.top;
            else if (top + height > m_rcTrack.bottom)
                top = int64_t{m_rcTrack.bottom} - height;
            // Set directly and not through UpdateThumbRect, which would make the thumb jump from
            // item to item during the drag.
            m_rcThumb.top = SaturatedCoordinate(top);
            m_rcThumb.bottom = SaturatedCoordinate(top + height);
            const int64_t maxFirst = int64_t{m_nEnd} - m_nStart - m_nPageSize;
            const int64_t maxThumb = int64_t{RectHeight(m_rcTrack)} - RectHeight(m_rcThumb);
            // A track no taller than the thumb leaves no travel: the position stays.
            if (maxFirst > 0 && maxThumb > 0) {
                // Half a step is added so that the cast rounds to the nearest position. With
                // maxThumb 80 and maxFirst 8 a step is 10 pixels and the half is 5: 14 pixels of
                // travel give 19 * 8 / 80 = 1, and 15 pixels give 2.
                const int64_t travel = int64_t{m_rcThumb.top} - m_rcTrack.top + maxThumb / (maxFirst * 2);
                m_nPosition = SaturatedCoordinate(
                    m_nStart + static_cast<int64_t>(static_cast<double>(travel) * static_cast<double>(maxFirst) /
                                                    static_cast<double>(maxThumb)));
            }
            return true;
        }
        break;
    }
    return false;
}

bool CUIScrollBar::MsgProc(UINT msg, WPARAM, LPARAM lParam) {
    // For this message lParam is the window gaining the capture. When it is another window the
    // button release may not arrive here, so the drag ends now.
    if (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != FWGetHWND())
        m_bDrag = false;
    return false;
}

void CUIScrollBar::Render(IDirect3DDevice9 *, float elapsedTime) {
    if (m_Arrow != CLEAR) {
        double now = FWGetTime();
        // Repeats only while the last known pointer is over the arrow that was pressed; sliding
        // off pauses it and returning resumes it.
        if (PtInRect(&m_rcUpButton, m_LastMouse)) {
            // The first repeat waits 0.33 after the press, later ones 0.05. The stamp is reset to
            // now, so a frame scrolls at most one step however long it took.
            if (m_Arrow == CLICKED_UP && now - m_dArrowTS > 0.33) {
                Scroll(-1);
                m_Arrow = HELD_UP;
                m_dArrowTS = now;
            } else if (m_Arrow == HELD_UP && now - m_dArrowTS > 0.05) {
                Scroll(-1);
                m_dArrowTS = now;
            }
        } else if (PtInRect(&m_rcDownButton, m_LastMouse)) {
            if (m_Arrow == CLICKED_DOWN && now - m_dArrowTS > 0.33) {
                Scroll(1);
                m_Arrow = HELD_DOWN;
                m_dArrowTS = now;
            } else if (m_Arrow == HELD_DOWN && now - m_dArrowTS > 0.05) {
                Scroll(1);
                m_dArrowTS = now;
            }
        }
    }

    UI_CONTROL_STATE state = UI_STATE_NORMAL;
    if (!m_bVisible)
        state = UI_STATE_HIDDEN;
    else if (!m_bEnabled || !m_bShowThumb)
        state = UI_STATE_DISABLED;
    else if (m_bMouseOver)
        state = UI_STATE_MOUSEOVER;
    else if (m_bHasFocus)
        state = UI_STATE_FOCUS;
    const float rate = 0.8f;
    // The index is also the element number in the skin, so the order must match it. The thumb
    // comes last to lie over the track.
    const RECT *parts[4] = {&m_rcTrack, &m_rcUpButton, &m_rcDownButton, &m_rcThumb};
    for (UINT i = 0; i < 4; ++i) {
        CUIElement *element = GetElement(i);
        if (!element)
            continue;
        element->TextureColor.Blend(state, elapsedTime, rate);
        m_pDialog->DrawSprite(element, parts[i]);
    }
}
