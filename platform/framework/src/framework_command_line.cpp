// Reading the framework's options from a command line ("-width:640", "-windowed" and the like).
#include "framework/framework.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

// Matches a whole switch name, not a prefix: after the name the argument must end or go on with
// ':'. "width:640" matches "width", while "windowedx" fails on the 'x' after "windowed". Only arg
// is lower-cased, so name must be given in lower case.
bool IsNextArg(const std::wstring &arg, const wchar_t *name) {
    size_t n = std::wcslen(name);
    if (arg.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<wchar_t>(std::towlower(arg[i])) != name[i])
            return false;
    // The size test comes first, so arg[n] is read only when a character follows the name.
    return arg.size() == n || arg[n] == L':';
}

// The value after "name:", or empty.
std::wstring ArgValue(const std::wstring &arg, const wchar_t *name) {
    size_t n = std::wcslen(name);
    // Relies on IsNextArg having matched, since it skips n + 1 characters without looking at them.
    // For "width:640" n is 5 and the value starts at index 6; "width" and "width:" both give an
    // empty string.
    return arg.size() > n + 1 ? arg.substr(n + 1) : std::wstring();
}
} // namespace

// Changes only the fields whose switches are found. Unknown switches are passed over without an
// error, and a repeated switch with a value overwrites the earlier one.
void FWParseCommandLine(FrameworkState &state, const std::wstring &commandLine) {
    // Switches start with '-' or '/', are case-insensitive and take values after ':'.
    size_t pos = 0;
    while (pos < commandLine.size()) {
        while (pos < commandLine.size() && std::iswspace(commandLine[pos]))
            ++pos;
        size_t end = pos;
        while (end < commandLine.size() && !std::iswspace(commandLine[end]))
            ++end;
        std::wstring token = commandLine.substr(pos, end - pos);
        pos = end;
        // White space at the end of the line leaves an empty token, and a lone mark has no name;
        // both are dropped here.
        if (token.size() < 2 || (token[0] != L'-' && token[0] != L'/'))
            continue;
        std::wstring arg = token.substr(1);
        auto intValue = [&](const wchar_t *name) {
            // wcstol gives 0 for an empty or non-numeric value, so a bare "-width" stores 0.
            return static_cast<int>(std::wcstol(ArgValue(arg, name).c_str(), nullptr, 10));
        };
        FWStateLock lock;
        if (IsNextArg(arg, L"adapter"))
            state.OverrideAdapterOrdinal = intValue(L"adapter");
        else if (IsNextArg(arg, L"windowed"))
            state.OverrideWindowed = true;
        else if (IsNextArg(arg, L"fullscreen"))
            state.OverrideFullScreen = true;
        else if (IsNextArg(arg, L"forcehal"))
            state.OverrideForceHAL = true;
        else if (IsNextArg(arg, L"forceref"))
            state.OverrideForceREF = true;
        else if (IsNextArg(arg, L"forcehwvp"))
            state.OverrideForceHWVP = true;
        else if (IsNextArg(arg, L"forceswvp"))
            state.OverrideForceSWVP = true;
        else if (IsNextArg(arg, L"width"))
            state.OverrideWidth = intValue(L"width");
        else if (IsNextArg(arg, L"height"))
            state.OverrideHeight = intValue(L"height");
        else if (IsNextArg(arg, L"startx"))
            state.OverrideStartX = intValue(L"startx");
        else if (IsNextArg(arg, L"starty"))
            state.OverrideStartY = intValue(L"starty");
        else if (IsNextArg(arg, L"constantframetime")) {
            // Without a value the frame time is 0.0333 seconds, about 30 frames per second.
            std::wstring v = ArgValue(arg, L"constantframetime");
            state.OverrideConstantFrameTime =
                v.empty() ? 0.0333f : static_cast<float>(std::wcstod(v.c_str(), nullptr));
            state.OverrideConstantTimePerFrame = true;
        } else if (IsNextArg(arg, L"quitafterframe"))
            state.OverrideQuitAfterFrame = intValue(L"quitafterframe");
        else if (IsNextArg(arg, L"noerrormsgboxes"))
            state.ShowMsgBoxOnError = false;
        else if (IsNextArg(arg, L"nostats"))
            state.NoStats = true;
        else if (IsNextArg(arg, L"automation"))
            state.Automation = true;
    }
}
