#include "xml/xmlescape.h"

namespace sc {

std::wstring EscapeXml(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 16);
    AppendEscapedXml(out, text);
    return out;
}

void AppendEscapedXml(std::wstring &out, std::wstring_view text) {
    // Runs of plain characters are appended whole.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t *entity;
        switch (text[i]) {
        case L'&':
            entity = L"&amp;";
            break;
        case L'<':
            entity = L"&lt;";
            break;
        case L'>':
            entity = L"&gt;";
            break;
        case L'\'':
            entity = L"&apos;";
            break;
        case L'"':
            entity = L"&quot;";
            break;
        default:
            continue;
        }
        out.append(text.substr(plain, i - plain));
        out += entity;
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

} // namespace sc
