// The files and folders of a style: Resource\<alias>\ with its subfolders, and the
// template Resource\Style\<alias>.tmpl that names the style's library and effect files.
#pragma once

#include <string>

inline constexpr const wchar_t *kTemplateMagic = L"SpaceTemplate ver0.1";
inline constexpr const wchar_t *kStyleFolder = L"Resource\\Style\\";

// Writes int32 20, the magic, then the library and effect names as counted strings.
bool WriteTemplateFile(const std::wstring &path, const std::wstring &libraryName,
                       const std::wstring &effectName);
// Reads the two names when the file starts with the magic (open-always); false otherwise,
// leaving both outputs unchanged.
bool ReadTemplateFile(const std::wstring &path, std::wstring &libraryName, std::wstring &effectName);

// Creates Resource\<alias> and its subfolders; existing folders stay as they are.
void MakeStyleFolderTree(const std::wstring &alias);

// A style alias names one folder directly under Resource: it must not be empty, hold a
// folder separator or a drive colon, or be "." or "..".
bool IsPlainStyleAlias(const std::wstring &alias);

// True when a file or folder exists at the (backslash) path.
bool FileExists(const std::wstring &path);
