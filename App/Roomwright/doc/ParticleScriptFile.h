// The particle script the library's particle page edits: the file holds the script's text in
// the system's ANSI code page, with no terminator and no byte-order mark. The page's edit shows
// line breaks as single '\n'; the file has them as "\r\n", as a Windows edit box gives them.
#pragma once

#include <string>

namespace rw {

// The edit's text for the file's bytes ("\r\n" becomes '\n').
std::wstring ParticleEditText(const std::string &bytes);
// The file's bytes for the edit's text: every line break as "\r\n"; a character the code page
// cannot hold becomes '?'.
std::string ParticleScriptBytes(const std::wstring &editText);

// The script of an existing file for the edit; a missing file reads as empty and is not made.
std::wstring ReadParticleScript(const std::wstring &path);
// Replaces the file's content with the script whole; false (the old file kept) when it could
// not be written.
bool WriteParticleScript(const std::wstring &path, const std::wstring &editText);

} // namespace rw
