// The file picker of a style's resource folders (kind 0 space scripts, 1 sounds, 2 control skins,
// 3 project files, 5 movies), as the editor's windows ask it: true with the chosen file name
// when the author confirmed a choice. The picker window installs itself here; tests install
// their own answers.
#pragma once

#include <functional>
#include <string>

using ResourcePickerHook = std::function<bool(int kind, const std::wstring &style, std::wstring &chosen)>;

bool PickResource(int kind, const std::wstring &style, std::wstring &chosen);
void SetResourcePickerHook(ResourcePickerHook hook);
