/*
 * Reading and writing each pass the whole script through one conversion, and the two conversions
 * must stay inverse for line breaks, or a script would change with each load and save.
 */
#include "ParticleScriptFile.h"

#include "EditorFile.h"
#include "base/atomicfile.h"
#include "base/strings.h"

namespace rw {

std::wstring ParticleEditText(const std::string &bytes) {
    const std::wstring text = sc::AnsiToWide(bytes);
    std::wstring out;
    out.reserve(text.size());
    // Only a '\r' directly before '\n' is dropped; a lone one stays in the text.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
            out += text[i];
    return out;
}

std::string ParticleScriptBytes(const std::wstring &editText) {
    std::wstring text;
    text.reserve(editText.size());
    // The text must hold bare '\n' breaks: an existing "\r\n" would come out as "\r\r\n".
    for (wchar_t c : editText) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return sc::WideToAnsi(text);
}

std::wstring ReadParticleScript(const std::wstring &path) {
    std::string bytes;
    ReadExistingFile(path, bytes);
    return ParticleEditText(bytes);
}

bool WriteParticleScript(const std::wstring &path, const std::wstring &editText) {
    const std::string bytes = ParticleScriptBytes(editText);
    return sc::WriteFileAtomic(std::wstring_view(path), bytes.data(), bytes.size());
}

} // namespace rw
