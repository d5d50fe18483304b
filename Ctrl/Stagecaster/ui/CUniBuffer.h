// The text of an edit box, with its shaped positions in the font that draws it.
#pragma once

#include "CUIDialogResourceManager.h"
#include "d3dx/usp10.h"

#include <vector>

// Owns the characters and the Uniscribe analysis, but not the font node, which must outlive its
// use here. Copying is disabled because two objects would free the same analysis handle.
class CUniBuffer {
public:
    explicit CUniBuffer(int initialSize = 1);
    ~CUniBuffer();
    CUniBuffer(const CUniBuffer &) = delete;
    CUniBuffer &operator=(const CUniBuffer &) = delete;

    int GetBufferSize() const { return m_nBufferSize; }
    bool SetBufferSize(int size);
    int GetTextSize() const;
    // Valid only until the next call that grows the storage.
    const WCHAR *GetBuffer() const { return m_pwszBuffer.data(); }
    const WCHAR &operator[](int n) const { return m_pwszBuffer[static_cast<size_t>(n)]; }
    UIFontNode *GetFontNode() const { return m_pFontNode; }
    void SetFontNode(UIFontNode *font) {
        // Positions depend on the font, so another node makes the analysis stale; setting the same
        // node again keeps it.
        if (font != m_pFontNode)
            m_bAnalyseRequired = true;
        m_pFontNode = font;
    }
    void Clear();

    bool InsertChar(int index, WCHAR ch);
    bool RemoveChar(int index);
    bool InsertString(int index, const WCHAR *text, int count = -1);
    bool SetText(const WCHAR *text);

    HRESULT CPtoX(int cp, BOOL trail, int *x);
    HRESULT XtoCP(int x, int *cp, int *trail);
    void GetPriorItemPos(int cp, int *prior);
    void GetNextItemPos(int cp, int *next);

    // Storage limit, and the text length from which texts are refused.
    static constexpr int kMaxSize = 0xFFFF;
    static constexpr int kMaxText = 0xFFFE;

private:
    HRESULT Analyse();

    std::vector<WCHAR> m_pwszBuffer;
    // Equals the size of m_pwszBuffer, in characters and with the terminator's place included.
    int m_nBufferSize = 0;
    UIFontNode *m_pFontNode = nullptr;
    // Set by each successful edit, cleared only by a successful Analyse.
    bool m_bAnalyseRequired = true;
    SCRIPT_STRING_ANALYSIS m_Analysis = nullptr;
};
