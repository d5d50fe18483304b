/*
 * Implements an editable text box: keyboard, character and mouse input change the buffer, the
 * caret and the selection, and rendering lays out the result. Caret and selection start are
 * character positions in the whole text; the selection is the span between them and is empty when
 * they are equal. The first visible position scrolls the view sideways and is applied to every
 * line as a number of hidden leading characters. Drawing, the caret and mouse hits share one
 * layout, so they agree on where characters stand. Rendering also records whether the box is full,
 * which the next Enter key consults.
 */
#include "CUIEditBox.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/clipboard.h"
#include "win/window.h"

#include <algorithm>
#include <climits>
#include <cwchar>

// Shared by all edit boxes, and cleared whenever one is constructed.
bool CUIEditBox::s_bHideCaret = false;

namespace {
// The system's caret blink time.
constexpr double kCaretBlinkSeconds = 0.53;

double Now() {
    return FWGetGlobalTimer()->GetAbsoluteTime();
}
} // namespace

CUIEditBox::CUIEditBox(CUIDialog *dialog) : CUIControl(dialog), m_Buffer(1) {
    m_Type = UI_CONTROL_EDITBOX;
    m_dfBlink = kCaretBlinkSeconds;
    m_dfLastBlink = Now();
    s_bHideCaret = false;
}

void CUIEditBox::OnFocusIn() {
    CUIControl::OnFocusIn();
    ResetCaretBlink();
}

// Cuts the bounding box into a centre and eight frame pieces. The index of each rectangle is also
// the index of the element drawn into it: 0 is the centre, 1 to 3 the top row, 4 and 5 the sides,
// 6 to 8 the bottom row.
void CUIEditBox::UpdateRects() {
    CUIControl::UpdateRects();
    m_rcText = m_rcBoundingBox;
    DeflateRect(&m_rcText, m_nBorder, m_nBorder);
    const RECT &b = m_rcBoundingBox, &t = m_rcText;
    m_rcRender[0] = t;
    SetRect(&m_rcRender[1], b.left, b.top, t.left, t.top);
    SetRect(&m_rcRender[2], t.left, b.top, t.right, t.top);
    SetRect(&m_rcRender[3], t.right, b.top, b.right, t.top);
    SetRect(&m_rcRender[4], b.left, t.top, t.left, t.bottom);
    SetRect(&m_rcRender[5], t.right, t.top, b.right, t.bottom);
    SetRect(&m_rcRender[6], b.left, t.bottom, t.left, b.bottom);
    SetRect(&m_rcRender[7], t.left, t.bottom, t.right, b.bottom);
    SetRect(&m_rcRender[8], t.right, t.bottom, b.right, b.bottom);
    // This second shrink must come last, because t refers to m_rcText and the frame pieces are
    // measured from the border alone. With a box from 0 to 200, border 6 and spacing 4, the centre
    // spans 6 to 194 and the text 10 to 190.
    DeflateRect(&m_rcText, m_nSpacing, m_nSpacing);
}

void CUIEditBox::SetText(const WCHAR *text, bool selected) {
    m_Buffer.SetText(text);
    // Scrolling is reset before the caret is placed, since PlaceCaret scrolls relative to the
    // current first visible position.
    m_nFirstVisible = 0;
    PlaceCaret(m_Buffer.GetTextSize());
    m_nSelStart = selected ? 0 : m_nCaret;
}

void CUIEditBox::ClearText() {
    m_Buffer.Clear();
    m_nFirstVisible = 0;
    PlaceCaret(0);
    m_nSelStart = 0;
}

void CUIEditBox::ResetCaretBlink() {
    m_bCaretOn = true;
    m_dfLastBlink = Now();
}

// Clamps the position to the text and scrolls just enough to show it. The selection start is left
// alone, so a caller that wants no selection must set it to the caret afterwards; mouse dragging
// relies on this to extend the selection.
void CUIEditBox::PlaceCaret(int cp) {
    cp = std::max(0, std::min(cp, m_Buffer.GetTextSize()));
    m_nCaret = cp;
    int x1st = 0, x = 0, x2 = 0;
    m_Buffer.CPtoX(m_nFirstVisible, FALSE, &x1st);
    m_Buffer.CPtoX(cp, FALSE, &x);
    // x2 is the trailing edge of the character at the caret, so that the whole character becomes
    // visible. At the end of the text there is no such character and the caret's own position
    // serves.
    if (cp == m_Buffer.GetTextSize())
        x2 = x;
    else
        m_Buffer.CPtoX(cp, TRUE, &x2);
    int width = RectWidth(m_rcText);
    if (x < x1st) {
        m_nFirstVisible = cp;
    } else if (int64_t{x2} > int64_t{x1st} + width) {
        // Finds the first character that starts at or after the new left edge. With width 100 and
        // x2 at 130 the edge is 30; if the character found there starts at 24 it would be cut, so
        // the next one becomes the first visible.
        int newLeft = AddCoordinates(x2, -int64_t{width}), cpNew = 0, trail = 0, xNew = 0;
        m_Buffer.XtoCP(newLeft, &cpNew, &trail);
        m_Buffer.CPtoX(cpNew, FALSE, &xNew);
        if (xNew < newLeft)
            ++cpNew;
        m_nFirstVisible = cpNew;
    }
}

// Does nothing to the text when the selection is empty. No change event is sent from here; that is
// left to the callers.
void CUIEditBox::DeleteSelectionText() {
    int first = std::min(m_nCaret, m_nSelStart), last = std::max(m_nCaret, m_nSelStart);
    PlaceCaret(first);
    m_nSelStart = m_nCaret;
    // The index stays at first because the remaining text moves down after each removal: for a
    // selection from 2 to 5, position 2 is removed three times.
    for (int i = first; i < last; ++i)
        m_Buffer.RemoveChar(first);
}

void CUIEditBox::CopyToClipboard() {
    // An empty selection leaves the clipboard's present contents untouched.
    if (m_nCaret == m_nSelStart)
        return;
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    int first = std::min(m_nCaret, m_nSelStart), last = std::max(m_nCaret, m_nSelStart);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(WCHAR) * (last - first + 1));
    if (memory) {
        auto *copy = static_cast<WCHAR *>(GlobalLock(memory));
        if (copy) {
            std::wmemcpy(copy, m_Buffer.GetBuffer() + first, static_cast<size_t>(last - first));
            copy[last - first] = 0;
            GlobalUnlock(memory);
        }
        // Once the clipboard accepts the block the system owns it, so it is freed here only when
        // the call fails.
        if (!SetClipboardData(CF_UNICODETEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

void CUIEditBox::PasteFromClipboard() {
    DeleteSelectionText();
    if (!OpenClipboard(nullptr))
        return;
    HANDLE memory = GetClipboardData(CF_UNICODETEXT);
    if (memory) {
        auto *text = static_cast<const WCHAR *>(GlobalLock(memory));
        if (text) {
            // The count is bounded by the size of the block, so text without a terminator is not
            // read past its end.
            size_t count = wcsnlen(text, GlobalSize(memory) / sizeof(WCHAR));
            // The caret passes the inserted text only if the buffer accepted it. The selection
            // start follows in either case, leaving nothing selected.
            if (m_Buffer.InsertString(m_nCaret, text, static_cast<int>(count)))
                PlaceCaret(m_nCaret + static_cast<int>(count));
            m_nSelStart = m_nCaret;
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
}

// Handles editing and movement keys on key-down; typed characters arrive separately as WM_CHAR in
// MsgProc. The movement keys collapse the selection to the new caret position.
bool CUIEditBox::HandleKeyboard(UINT msg, WPARAM wParam, LPARAM) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    if (msg != WM_KEYDOWN)
        return false;
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    switch (wParam) {
    // The view moves back by one so that text before the caret stays in sight during repeated
    // deletion. PlaceCaret scrolls forward again if the caret would leave the box.
    case VK_BACK:
        // The character itself goes with the character message.
        if (m_nFirstVisible > 0)
            --m_nFirstVisible;
        return false;
    case VK_TAB:
        return false;
    case VK_END:
        PlaceCaret(m_Buffer.GetTextSize());
        m_nSelStart = m_nCaret;
        ResetCaretBlink();
        return true;
    case VK_HOME:
        PlaceCaret(0);
        m_nSelStart = m_nFirstVisible = m_nCaret;
        ResetCaretBlink();
        return true;
    case VK_LEFT:
        if (ctrl) {
            // Starts as the current caret, so the caret stays put if the buffer supplies no
            // earlier position.
            int prior = m_nCaret;
            m_Buffer.GetPriorItemPos(m_nCaret, &prior);
            PlaceCaret(prior);
        } else if (m_nCaret > 0) {
            PlaceCaret(m_nCaret - 1);
            if (m_nFirstVisible > 0)
                --m_nFirstVisible;
        }
        m_nSelStart = m_nCaret;
        ResetCaretBlink();
        return true;
    case VK_RIGHT:
        if (ctrl) {
            int next = m_nCaret;
            m_Buffer.GetNextItemPos(m_nCaret, &next);
            PlaceCaret(next);
        } else if (m_nCaret < m_Buffer.GetTextSize()) {
            // Read before the caret moves, while the index still names the character being passed.
            // Stepping over a line break puts the caret at the start of a line, so the view
            // returns to column 0: in "abc\nde" the caret goes from 3 to 4, before the d.
            bool lineBreak = m_Buffer[m_nCaret] == L'\n';
            PlaceCaret(m_nCaret + 1);
            if (lineBreak)
                m_nFirstVisible = 0;
        }
        m_nSelStart = m_nCaret;
        ResetCaretBlink();
        return true;
    // Ctrl copies, Shift pastes, and the key alone switches between inserting and overwriting.
    case VK_INSERT:
        if (ctrl)
            CopyToClipboard();
        else if (shift)
            PasteFromClipboard();
        else
            m_bInsertMode = !m_bInsertMode;
        return false;
    case VK_DELETE:
        if (m_nCaret != m_nSelStart) {
            DeleteSelectionText();
            m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
        } else if (m_Buffer.RemoveChar(m_nCaret)) {
            m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
        }
        ResetCaretBlink();
        return true;
    // Consumed without moving the caret.
    case VK_UP:
    case VK_DOWN:
        return true;
    case VK_ESCAPE:
        return false;
    }
    return true;
}

// Replaces the selection, if there is one, with the character and returns whether the text
// changed, so that the caller can send the event. A zero character only deletes the selection.
bool CUIEditBox::TypeChar(WCHAR ch) {
    bool changed = false;
    if (m_nCaret != m_nSelStart) {
        DeleteSelectionText();
        changed = true;
    }
    if (ch != 0) {
        // Overwriting removes the character at the caret and then inserts. The text counts as
        // changed even if the insertion is refused, because the removal has already happened. At
        // the end of the text there is nothing to overwrite, so a plain insertion is made.
        if (!m_bInsertMode && m_nCaret < m_Buffer.GetTextSize()) {
            m_Buffer.RemoveChar(m_nCaret);
            if (m_Buffer.InsertChar(m_nCaret, ch)) {
                PlaceCaret(m_nCaret + 1);
                m_nSelStart = m_nCaret;
            }
            changed = true;
        } else if (m_Buffer.InsertChar(m_nCaret, ch)) {
            PlaceCaret(m_nCaret + 1);
            m_nSelStart = m_nCaret;
            changed = true;
        }
        // The caret now stands at the start of a line, which must not be hidden by the sideways
        // scroll.
        if (ch == L'\n')
            m_nFirstVisible = 0;
    }
    ResetCaretBlink();
    return changed;
}

bool CUIEditBox::MsgProc(UINT msg, WPARAM wParam, LPARAM) {
    if (!m_bEnabled || !m_bVisible || msg != WM_CHAR)
        return false;
    auto ch = static_cast<WCHAR>(wParam);
    switch (ch) {
    case 8: // Backspace
        if (m_nCaret != m_nSelStart) {
            DeleteSelectionText();
            m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
        } else if (m_nCaret > 0) {
            // The caret steps back first, so the character to remove is the one now at the caret:
            // from caret 5, it moves to 4 and character 4 goes.
            PlaceCaret(m_nCaret - 1);
            m_nSelStart = m_nCaret;
            m_Buffer.RemoveChar(m_nCaret);
            m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
        }
        ResetCaretBlink();
        return true;
    case 13: { // Enter
        // Sent before the line break is typed, while the text is still as the user left it.
        m_pDialog->SendEvent(EVENT_EDITBOX_STRING, true, this);
        // In a multi-line box that was full at the last rendering, a zero is passed instead of a
        // line break, so Enter can still delete a selection but adds no line.
        WCHAR typed = 13;
        if (m_bMultiLine)
            typed = m_bBoxFull ? 0 : L'\n';
        // A change is reported only when the text changed (not at the limit or in a full box).
        if (TypeChar(typed))
            m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
        return true;
    }
    case 3:  // Ctrl+C
    case 22: // Ctrl+V
    case 24: // Ctrl+X
        // The clipboard is reached through Ctrl+Insert and Shift+Insert; the control characters
        // of these keys are not text.
        return true;
    default:
        if (ch >= 2 && ch <= 29)
            return true; // other control characters are dropped
        if (TypeChar(ch))
            m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
        return true;
    }
}

bool CUIEditBox::HandleMouse(UINT msg, POINT pt, WPARAM, LPARAM) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!m_bHasFocus)
            CUIDialog::RequestFocus(this);
        if (!ContainsPoint(pt))
            return false;
        // The mouse is captured so that a drag continues to reach this window when the pointer
        // leaves it; the button-up message ends both.
        m_bMouseDrag = true;
        SetCapture(FWGetHWND());
        // The point is taken relative to the text rectangle. A miss returns -1 and leaves caret
        // and selection as they were.
        int hit = HitTest(PointOffset(pt.x, m_rcText.left), PointOffset(pt.y, m_rcText.top));
        if (hit >= 0) {
            PlaceCaret(hit);
            m_nSelStart = m_nCaret;
            ResetCaretBlink();
        }
        return true;
    }
    case WM_LBUTTONUP:
        ReleaseCapture();
        m_bMouseDrag = false;
        break;
    case WM_MOUSEMOVE:
        // Only the caret moves during a drag; the selection start set at button-down stays as the
        // anchor.
        if (m_bMouseDrag) {
            int x1st = 0, cp = 0, trail = 0;
            m_Buffer.CPtoX(m_nFirstVisible, FALSE, &x1st);
            // Adding the x of the first visible character turns a position in the box into one in
            // the whole text: 40 in the box with 25 scrolled away is 65. A trailing hit puts the
            // caret after the character.
            if (SUCCEEDED(m_Buffer.XtoCP(FarEdge(PointOffset(pt.x, m_rcText.left), x1st), &cp, &trail))) {
                if (trail && cp < m_Buffer.GetTextSize())
                    PlaceCaret(cp + 1);
                else
                    PlaceCaret(cp);
            }
        }
        break;
    }
    return false;
}

// ---- Layout shared by drawing, caret and hit testing

int CUIEditBox::Measured::Extent(size_t from, size_t to) const {
    // The whole range is scanned because in mixed-direction text the first and last characters
    // need not be the outermost. An empty range leaves hi below lo and yields 0.
    int lo = INT32_MAX, hi = INT32_MIN;
    for (size_t i = from; i < to && i < left.size(); ++i) {
        lo = std::min(lo, left[i]);
        hi = std::max(hi, right[i]);
    }
    return hi > lo ? AddCoordinates(hi, -int64_t{lo}) : 0;
}

// Returns the edges of each character in pixels from the start of the string. Without a font, or
// when the analysis fails, all values stay zero and the arrays still match the text's length, so
// callers can index them.
CUIEditBox::Measured CUIEditBox::Measure(const std::wstring &text) {
    Measured m;
    m.lead.assign(text.size(), 0);
    m.left.assign(text.size(), 0);
    m.right.assign(text.size(), 0);
    CUIElement *element = GetElement(0);
    UIFontNode *font = element ? m_pDialog->GetFont(element->iFont) : nullptr;
    if (!font || !font->pFont)
        return m;
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    if (FAILED(ScriptStringAnalyse(font->pFont->GetDC(), text.c_str(), static_cast<int>(text.size()), 0, -1,
                                   SSA_GLYPHS, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &analysis)))
        return m;
    for (size_t i = 0; i < text.size(); ++i) {
        int trailing = 0;
        ScriptStringCPtoX(analysis, static_cast<int>(i), FALSE, &m.lead[i]);
        ScriptStringCPtoX(analysis, static_cast<int>(i), TRUE, &trailing);
        // In right-to-left text the leading edge lies to the right of the trailing one, so the two
        // are sorted into left and right.
        m.left[i] = std::min(m.lead[i], trailing);
        m.right[i] = std::max(m.lead[i], trailing);
    }
    ScriptStringCPtoX(analysis, static_cast<int>(text.size()), FALSE, &m.width);
    ScriptStringFree(&analysis);
    return m;
}

int CUIEditBox::FontHeight() {
    CUIElement *element = GetElement(0);
    UIFontNode *font = element ? m_pDialog->GetFont(element->iFont) : nullptr;
    if (!font)
        return 0;
    if (font->pFont) {
        TEXTMETRICW tm{};
        if (font->pFont->GetTextMetricsW(&tm) && tm.tmHeight > 0)
            return tm.tmHeight;
    }
    return font->nHeight;
}

// Gives the gap before an aligned line. For a box 200 wide and a line of 120 it is 40 when centred
// and 80 when right-aligned; a line wider than the box starts at 0.
int CUIEditBox::AlignOffset(int lineWidth) {
    CUIElement *element = GetElement(0);
    DWORD format = element ? element->dwTextFormat : 0;
    int width = RectWidth(m_rcText);
    if (format & DT_CENTER)
        return std::max(0, AddCoordinates(width, -int64_t{lineWidth}) / 2);
    if (format & DT_RIGHT)
        return std::max(0, AddCoordinates(width, -int64_t{lineWidth}));
    return 0;
}

// Splits the text into lines, hides the scrolled part of each, cuts it near the right edge and
// locates the caret. It can change the scroll position while fitting a composition, so it is not a
// pure query. Returns false without a usable font or a window.
bool CUIEditBox::LayOut(const WCHAR *composition, Layout &out) {
    CUIElement *element = GetElement(0);
    UIFontNode *font = element ? m_pDialog->GetFont(element->iFont) : nullptr;
    if (!font || !font->pFont || !FWGetHWND())
        return false;
    out = Layout{};
    out.lineHeight = FontHeight();
    int width = RectWidth(m_rcText);
    std::wstring comp = composition ? composition : L"";
    // The composition goes in at the caret; in overwrite mode its first character replaces the
    // character at the caret.
    for (int round = 0;; ++round) {
        // Rebuilt from the buffer each round, because the previous round put the composition into
        // this copy.
        out.text.assign(m_Buffer.GetBuffer(), static_cast<size_t>(m_Buffer.GetTextSize()));
        int caret = std::min(m_nCaret, static_cast<int>(out.text.size()));
        if (!comp.empty()) {
            if (!m_bInsertMode && caret < static_cast<int>(out.text.size()))
                out.text[static_cast<size_t>(caret)] = comp[0];
            else
                out.text.insert(static_cast<size_t>(caret), comp);
        }
        out.lines.clear();
        size_t start = 0;
        // Runs at least once, so there is always a line for the caret. A trailing line break
        // yields an empty last line: "a\n" gives lines starting at 0 and 2.
        while (true) {
            size_t end = out.text.find(L'\n', start);
            size_t stop = end == std::wstring::npos ? out.text.size() : end;
            Line line;
            line.start = static_cast<int>(start);
            line.length = static_cast<int>(stop - start);
            // Capped per line, since one scroll value serves all lines: with 5 hidden characters,
            // a line of 3 shows nothing.
            int skip = std::min(m_nFirstVisible, line.length);
            line.shownStart = line.start + skip;
            std::wstring rest = out.text.substr(static_cast<size_t>(line.shownStart),
                                                static_cast<size_t>(line.length - skip));
            Measured m = Measure(rest);
            size_t keep = rest.size();
            int reach = 0;
            // Keeps characters up to and including the first that comes within one line height of
            // the right edge. With width 100 and line height 16, the cut falls after the first
            // character reaching 84 or more.
            for (size_t k = 0; k < rest.size(); ++k) {
                reach = std::max(reach, m.right[k]);
                if (int64_t{reach} + out.lineHeight >= width) {
                    keep = k + 1;
                    break;
                }
            }
            line.shown = rest.substr(0, keep);
            line.width = keep == rest.size() ? m.width : reach;
            out.lines.push_back(line);
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
        out.caretLine = 0;
        // A caret just before a line break belongs to the line it ends. In "ab\ncd" the first line
        // takes positions 0 to 2 and the second 3 to 5, so no position matches twice.
        for (size_t i = 0; i < out.lines.size(); ++i)
            if (caret >= out.lines[i].start && caret <= out.lines[i].start + out.lines[i].length)
                out.caretLine = static_cast<int>(i);
        out.caretY = SaturatedCoordinate(int64_t{out.caretLine} * out.lineHeight);
        const Line &cl = out.lines[static_cast<size_t>(out.caretLine)];
        // A caret hidden to the left of the view is treated as standing at the first shown
        // character.
        int column = std::max(0, caret - cl.shownStart);
        Measured m = Measure(out.text.substr(static_cast<size_t>(cl.shownStart), cl.shown.size()));
        out.caretX = std::min(m.Lead(static_cast<size_t>(column)), width);
        if (comp.empty())
            break;
        int compWidth = Measure(comp).width;
        // The composition must fit after the caret: hide one more character per round, but
        // never more than the caret's column (a composition wider than the box cannot fit).
        int caretColumn = caret - cl.start;
        // The round limit ends the loop even if PlaceCaret keeps moving the view back.
        if (int64_t{out.caretX} + compWidth <= width || m_nFirstVisible >= caretColumn || round > 0xFFFF)
            break;
        ++m_nFirstVisible;
        PlaceCaret(m_nCaret);
    }
    const Line &cl = out.lines[static_cast<size_t>(out.caretLine)];
    CUIElement *e = GetElement(0);
    // Shifts the caret by the same gap as its aligned line. In a box 200 wide with a line of 120,
    // a caret at 30 moves to 70 when centred and to 110 when right-aligned.
    if (e && (e->dwTextFormat & DT_CENTER))
        out.caretX = FarEdge(out.caretX, std::max(0, RectWidth(m_rcText) / 2 - cl.width / 2));
    else if (e && (e->dwTextFormat & DT_RIGHT))
        out.caretX = std::max(0, AddCoordinates(int64_t{RectWidth(m_rcText)} + out.caretX, -int64_t{cl.width}));
    return true;
}

void CUIEditBox::DrawSelection(const Layout &layout) {
    if (m_nCaret == m_nSelStart)
        return;
    int first = std::min(m_nCaret, m_nSelStart), last = std::max(m_nCaret, m_nSelStart);
    CUIElement *element = GetElement(0);
    if (!element)
        return;
    // The element is the one the normal text is drawn with, so its colour is put back after the
    // selected parts are drawn.
    CUIBlendColor saved = element->FontColor;
    int y = 0;
    for (const Line &line : layout.lines) {
        // The selection is clipped to the shown part of each line; a line it does not touch gets a
        // >= b and is skipped.
        int a = std::max(first, line.shownStart),
            b = std::min(last, line.shownStart + static_cast<int>(line.shown.size()));
        if (a < b) {
            Measured m = Measure(line.shown);
            const auto from = static_cast<size_t>(a - line.shownStart), to = static_cast<size_t>(b - line.shownStart);
            int left = INT32_MAX, right = INT32_MIN;
            for (size_t k = from; k < to; ++k) {
                left = std::min(left, m.left[k]);
                right = std::max(right, m.right[k]);
            }
            int offset = AlignOffset(line.width);
            const int lineTop = FarEdge(m_rcText.top, y);
            RECT rc{AddCoordinates(int64_t{m_rcText.left} + offset, left), lineTop,
                    AddCoordinates(int64_t{m_rcText.left} + offset, right), FarEdge(lineTop, layout.lineHeight)};
            m_pDialog->DrawRect(&rc, m_SelBkColor);
            element->FontColor.Current = D3DXCOLOR(m_SelTextColor);
            std::wstring segment =
                line.shown.substr(static_cast<size_t>(a - line.shownStart), static_cast<size_t>(b - a));
            // The rectangle already includes the alignment gap, so the segment is drawn
            // left-aligned from a copy; keeping the centre or right format would align it a second
            // time.
            CUIElement plain = *element;
            plain.dwTextFormat = DT_LEFT | DT_TOP;
            m_pDialog->DrawText(segment.c_str(), &plain, &rc);
        }
        y = FarEdge(y, layout.lineHeight);
    }
    element->FontColor = saved;
}

// Returns the position of the character under a point relative to the text rectangle, or -1 when
// the point is on no shown character.
int CUIEditBox::HitTest(int x, int y) {
    Layout layout;
    if (!LayOut(nullptr, layout) || layout.lineHeight <= 0 || y < 0)
        return -1;
    int target = y / layout.lineHeight;
    if (target >= static_cast<int>(layout.lines.size()))
        return -1;
    const Line &line = layout.lines[static_cast<size_t>(target)];
    int offset = AlignOffset(line.width);
    Measured m = Measure(line.shown);
    for (size_t i = 0; i < line.shown.size(); ++i) {
        const int64_t at = int64_t{x} - offset;
        if (at > m.left[i] && at < m.right[i])
            return line.shownStart + static_cast<int>(i);
    }
    return -1;
}

void CUIEditBox::RenderWithComposition(IDirect3DDevice9 *, float elapsedTime, const WCHAR *composition) {
    if (!m_bVisible)
        return;
    for (int i = 0; i < 9; ++i) {
        CUIElement *element = GetElement(static_cast<UINT>(i));
        if (!element)
            continue;
        element->TextureColor.Blend(UI_STATE_NORMAL, elapsedTime);
        m_pDialog->DrawSprite(element, &m_rcRender[i]);
    }
    CUIElement *text = GetElement(0);
    if (text) {
        // The buffer must have the current font before PlaceCaret asks it for coordinates. Placing
        // the caret again corrects the scrolling if the font or the box size has changed.
        m_Buffer.SetFontNode(m_pDialog->GetFont(text->iFont));
        PlaceCaret(m_nCaret);
        text->FontColor.Current = D3DXCOLOR(m_TextColor);
    }
    Layout layout;
    bool laidOut = text && LayOut(composition, layout);
    if (laidOut) {
        std::wstring shown;
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            // Lines are joined again with breaks after their hidden and cut parts were dropped, so
            // one DrawText call draws them all with the element's alignment.
            if (i)
                shown += L'\n';
            shown += layout.lines[i].shown;
        }
        m_pDialog->DrawText(shown.c_str(), text, &m_rcText);
        DrawSelection(layout);
    }
    double now = Now();
    // Toggles at most once per frame and restarts the period from now, so a long pause does not
    // cause a burst of blinks.
    if (now - m_dfLastBlink >= m_dfBlink) {
        m_bCaretOn = !m_bCaretOn;
        m_dfLastBlink = now;
    }
    if (!laidOut)
        return;
    m_nCaretX = layout.caretX;
    m_nCaretY = layout.caretY;
    if (m_bHasFocus && m_bCaretOn && !s_bHideCaret) {
        const int x = FarEdge(m_rcText.left, m_nCaretX), top = FarEdge(m_rcText.top, m_nCaretY);
        // The caret is two pixels wide, centred on its position, and is left out when its line
        // would reach the bottom of the text area.
        RECT caret{FarEdge(x, -1), top, FarEdge(x, 1), FarEdge(top, layout.lineHeight)};
        if (caret.bottom < m_rcText.bottom)
            m_pDialog->DrawRect(&caret, m_CaretColor);
    }
    int fontHeight = FontHeight();
    // Whole rows that fit are compared with the lines laid out, including any composition: a
    // height of 50 and a font height of 16 give 3 rows, so the box is full at three lines.
    m_bBoxFull = fontHeight > 0 && static_cast<int>(layout.lines.size()) >= RectHeight(m_rcText) / fontHeight;
}
