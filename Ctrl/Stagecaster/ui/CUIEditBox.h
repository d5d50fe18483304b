// A text entry box: one or more lines scrolled horizontally by whole characters, selections by
// the mouse, the clipboard through Ctrl+Insert and Shift+Insert, and the caret position in
// pixels for the input-method composition drawn over it.
#pragma once

#include "CUIControl.h"
#include "CUniBuffer.h"

#include <string>
#include <vector>

class CUIEditBox : public CUIControl {
public:
    explicit CUIEditBox(CUIDialog *dialog = nullptr);
    ~CUIEditBox() override = default;

    bool HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) override;
    bool MsgProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void UpdateRects() override;
    bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
    void OnFocusIn() override;
    void SetTextColor(D3DCOLOR color) override { m_TextColor = color; }
    // Draws the box with the composition (null: none) inserted at the caret.
    virtual void RenderWithComposition(IDirect3DDevice9 *device, float elapsedTime, const WCHAR *composition);

    void SetText(const WCHAR *text, bool selected = false);
    const WCHAR *GetText() const { return m_Buffer.GetBuffer(); }
    int GetTextLength() const { return m_Buffer.GetTextSize(); }
    void ClearText();
    void PlaceCaret(int cp);
    void DeleteSelectionText();
    void ResetCaretBlink();
    void CopyToClipboard();
    void PasteFromClipboard();
    // The character under a point relative to the text rectangle, or -1.
    int HitTest(int x, int y);

    int m_bMultiLine = 0;
    int m_nCaretX = -1, m_nCaretY = -1;
    CUniBuffer m_Buffer;
    int m_nBorder = 5;
    int m_nSpacing = 4;
    RECT m_rcText{};
    RECT m_rcRender[9]{};
    double m_dfBlink = 0;
    double m_dfLastBlink = 0;
    bool m_bCaretOn = true;
    int m_nCaret = 0;
    bool m_bInsertMode = true;
    int m_nSelStart = 0;
    int m_nFirstVisible = 0;
    D3DCOLOR m_TextColor = 0xFF101010;
    D3DCOLOR m_SelTextColor = 0xFFFFFFFF;
    D3DCOLOR m_SelBkColor = 0xFF28325C;
    D3DCOLOR m_CaretColor = 0xFF000000;
    bool m_bMouseDrag = false;
    bool m_bBoxFull = false;

    // Hidden while an input-method composition runs (one for the module).
    static bool s_bHideCaret;

protected:
    // One logical line of the shown text: where it starts in the text, and its shown part.
    struct Line {
        int start = 0;      // index of the line's first character
        int length = 0;     // characters up to the line break
        int shownStart = 0; // index of the first shown character
        std::wstring shown; // what is drawn of the line
        int width = 0;      // measured width of the shown part
    };
    struct Layout {
        std::wstring text; // the text with the composition in it
        std::vector<Line> lines;
        int caretLine = 0;
        int caretX = 0, caretY = 0;
        int lineHeight = 0;
    };
    // Lays out the text (with the composition) in element 0's font, as drawn.
    bool LayOut(const WCHAR *composition, Layout &out);
    // The text as element 0's font draws it: where the caret stands before each character (the
    // right edge of a right-to-left one), the span each character covers, and the width.
    struct Measured {
        std::vector<int> lead, left, right;
        int width = 0;
        // The caret x before character i (the width at the end).
        int Lead(size_t i) const { return i < lead.size() ? lead[i] : width; }
        // Width of the area characters [from, to) cover.
        int Extent(size_t from, size_t to) const;
    };
    Measured Measure(const std::wstring &text);
    int FontHeight();
    int AlignOffset(int lineWidth);
    void DrawSelection(const Layout &layout);
    // Inserts a typed character as the character message does; true when the text changed.
    bool TypeChar(WCHAR ch);
};
