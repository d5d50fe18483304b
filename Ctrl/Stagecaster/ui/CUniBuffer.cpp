/*
 * Holds zero-terminated text in a growing array and answers caret questions about it through
 * Uniscribe. Edits check their limits, grow the storage through SetBufferSize, shift the
 * characters and set m_bAnalyseRequired. The position queries run Analyse only when that flag is
 * set, so a series of edits costs one analysis at the next query. Queries need a font node to be
 * set first; without one the analysis fails and they return their fallback results.
 */
#include "CUniBuffer.h"

#include <algorithm>
#include <cwchar>

CUniBuffer::CUniBuffer(int initialSize) {
    if (initialSize > 0)
        SetBufferSize(initialSize);
}

CUniBuffer::~CUniBuffer() {
    if (m_Analysis)
        ScriptStringFree(&m_Analysis);
}

int CUniBuffer::GetTextSize() const {
    // The length is not stored but counted up to the first zero, so every edit must keep the
    // terminator in place.
    return m_pwszBuffer.empty() ? 0 : static_cast<int>(std::wcslen(m_pwszBuffer.data()));
}

bool CUniBuffer::SetBufferSize(int size) {
    if (m_nBufferSize == kMaxSize)
        return false;
    // A size at or above the current one is doubled; otherwise, including -1, the current size
    // doubles, starting from 256. A request for 14 in a buffer of 8 gives 28.
    int wanted = size != -1 && size >= m_nBufferSize ? size * 2 : (m_nBufferSize ? m_nBufferSize * 2 : 256);
    wanted = std::min(wanted, kMaxSize);
    std::vector<WCHAR> grown(static_cast<size_t>(wanted), 0);
    if (!m_pwszBuffer.empty())
        std::copy(m_pwszBuffer.begin(), m_pwszBuffer.end(), grown.begin());
    // The old storage is freed on return, so pointers obtained earlier from GetBuffer become
    // invalid.
    m_pwszBuffer.swap(grown);
    m_nBufferSize = wanted;
    return true;
}

void CUniBuffer::Clear() {
    std::fill(m_pwszBuffer.begin(), m_pwszBuffer.end(), 0);
    m_bAnalyseRequired = true;
}

bool CUniBuffer::InsertChar(int index, WCHAR ch) {
    int length = GetTextSize();
    if (index < 0 || index > length || length >= kMaxText)
        return false;
    // Room is needed for the new character and the terminator: a buffer of 256 takes the 255th
    // character as it is and grows for the 256th.
    if (length + 1 >= m_nBufferSize && !SetBufferSize(-1))
        return false;
    if (length + 1 >= m_nBufferSize)
        return false;
    WCHAR *b = m_pwszBuffer.data();
    // The count includes the terminator: inserting at 1 in "abcd" moves b, c, d and the zero, 4 -
    // 1 + 1 = 4 characters.
    std::wmemmove(b + index + 1, b + index, static_cast<size_t>(length - index + 1));
    b[index] = ch;
    m_bAnalyseRequired = true;
    return true;
}

bool CUniBuffer::RemoveChar(int index) {
    int length = GetTextSize();
    if (!length || index < 0 || index >= length)
        return false;
    WCHAR *b = m_pwszBuffer.data();
    // Closes the gap and brings the terminator along: removing index 1 from "abcd" moves c, d and
    // the zero.
    std::wmemmove(b + index, b + index + 1, static_cast<size_t>(length - index));
    m_bAnalyseRequired = true;
    return true;
}

// The text must not point into this buffer, because growing and shifting happen before it is
// copied. With an explicit count, at least that many characters must be readable.
bool CUniBuffer::InsertString(int index, const WCHAR *text, int count) {
    if (!text)
        return false;
    int length = GetTextSize();
    if (index < 0 || index > length)
        return false;
    if (count == -1)
        count = static_cast<int>(std::wcslen(text));
    if (count < 0 || length + count >= kMaxSize)
        return false;
    while (length + count + 1 > m_nBufferSize)
        if (!SetBufferSize(length + count + 1))
            return false;
    WCHAR *b = m_pwszBuffer.data();
    std::wmemmove(b + index + count, b + index, static_cast<size_t>(length - index + 1));
    std::wmemcpy(b + index, text, static_cast<size_t>(count));
    m_bAnalyseRequired = true;
    return true;
}

bool CUniBuffer::SetText(const WCHAR *text) {
    if (!text)
        text = L"";
    size_t required = std::wcslen(text) + 1;
    if (required - 1 >= static_cast<size_t>(kMaxText))
        return false;
    // Growth comes before the old text is wiped, so a refusal leaves it intact. For "Hello" 6
    // places are required, and a buffer of 2 grows to 4 and then 8.
    while (static_cast<size_t>(m_nBufferSize) < required)
        if (!SetBufferSize(-1))
            return false;
    std::fill(m_pwszBuffer.begin(), m_pwszBuffer.end(), 0);
    std::wmemcpy(m_pwszBuffer.data(), text, required);
    m_bAnalyseRequired = true;
    return true;
}

HRESULT CUniBuffer::Analyse() {
    // The handle is released before a new one is made, or the earlier analysis would leak.
    if (m_Analysis)
        ScriptStringFree(&m_Analysis);
    if (!m_pFontNode || !m_pFontNode->pFont)
        return E_FAIL;
    SCRIPT_DIGITSUBSTITUTE digits{};
    ScriptApplyDigitSubstitution(&digits, nullptr, nullptr);
    int length = GetTextSize();
    HRESULT hr =
        ScriptStringAnalyse(m_pFontNode->pFont->GetDC(), m_pwszBuffer.data(), length, length * 3 / 2 + 16, -1,
                            SSA_BREAK | SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &m_Analysis);
    // After a failure the flag stays set, so the next query tries again.
    if (SUCCEEDED(hr))
        m_bAnalyseRequired = false;
    return hr;
}

HRESULT CUniBuffer::CPtoX(int cp, BOOL trail, int *x) {
    if (!x)
        return E_INVALIDARG;
    *x = 0;
    HRESULT hr = S_OK;
    if (m_bAnalyseRequired)
        hr = Analyse();
    // The trail flag selects the trailing edge of the character instead of its leading edge.
    if (SUCCEEDED(hr))
        hr = ScriptStringCPtoX(m_Analysis, cp, trail, x);
    return hr;
}

HRESULT CUniBuffer::XtoCP(int x, int *cp, int *trail) {
    if (!cp || !trail)
        return E_INVALIDARG;
    *cp = 0;
    *trail = FALSE;
    HRESULT hr = S_OK;
    if (m_bAnalyseRequired)
        hr = Analyse();
    if (SUCCEEDED(hr))
        hr = ScriptStringXtoCP(m_Analysis, x, cp, trail);
    if (FAILED(hr)) {
        *cp = 0;
        *trail = FALSE;
    }
    // Past the end is the end.
    if (*cp >= GetTextSize()) {
        *cp = GetTextSize();
        *trail = FALSE;
    }
    return hr;
}

void CUniBuffer::GetPriorItemPos(int cp, int *prior) {
    *prior = cp;
    if (m_bAnalyseRequired && FAILED(Analyse()))
        return;
    const SCRIPT_LOGATTR *attrs = ScriptString_pLogAttr(m_Analysis);
    if (!attrs)
        return;
    int length = GetTextSize();
    // Keeps the scan within the attributes, which exist only for the characters of the text.
    if (cp > length)
        cp = length;
    // Walks back to the nearest word start: in "ab cd" from 5 it stops at 3, where a letter
    // follows a space, and from 3 it falls through to 0. Stopping above 0 keeps attrs[i - 1]
    // valid.
    for (int i = cp - 1; i > 0; --i) {
        if (attrs[i].fWordStop || (!attrs[i].fWhiteSpace && attrs[i - 1].fWhiteSpace)) {
            *prior = i;
            return;
        }
    }
    *prior = 0;
}

void CUniBuffer::GetNextItemPos(int cp, int *next) {
    *next = cp;
    if (m_bAnalyseRequired && FAILED(Analyse()))
        return;
    const SCRIPT_LOGATTR *attrs = ScriptString_pLogAttr(m_Analysis);
    if (!attrs)
        return;
    int length = GetTextSize();
    // Starts after cp, so a caret already on a word start moves on: in "ab cd" 0 leads to 3, and 3
    // to the end, 5.
    for (int i = cp + 1; i < length; ++i) {
        if (attrs[i].fWordStop || (!attrs[i].fWhiteSpace && attrs[i - 1].fWhiteSpace)) {
            *next = i;
            return;
        }
    }
    *next = length;
}
