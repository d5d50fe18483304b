// The few window functions an exporter's options dialog and messages use. This host has no
// windows: a modal dialog runs its procedure against answers the host program set beforehand
// (edit texts, then one button press), and message boxes go to the host's message sink.
#pragma once

#include <base/types.h>
#include <maxsdk/maxtypes.h>

#include <functional>
#include <map>
#include <string>

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT MB_OK = 0x0;
constexpr int IDOK = 1;

#define MAKEINTRESOURCEA(i) (reinterpret_cast<const char *>(static_cast<uintptr_t>(static_cast<WORD>(i))))

SC_MAXSDK_HOST INT_PTR DialogBoxParamA(HINSTANCE instance, const char *templateName, HWND parent,
                                       DLGPROC proc, LPARAM param);
SC_MAXSDK_HOST BOOL EndDialog(HWND dialog, INT_PTR result);
SC_MAXSDK_HOST UINT GetDlgItemTextA(HWND dialog, int id, char *text, int max);
SC_MAXSDK_HOST BOOL SetDlgItemTextA(HWND dialog, int id, const char *text);
// Reads a control's text as an unsigned (or signed) integer; *translated tells whether it was one.
SC_MAXSDK_HOST UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned);
SC_MAXSDK_HOST HWND GetActiveWindow();
SC_MAXSDK_HOST void CenterWindow(HWND window, HWND parent);
SC_MAXSDK_HOST int MessageBoxA(HWND owner, const char *text, const char *caption, UINT type);

namespace sc::maxsdk {

// How the next modal dialogs are answered: texts put into controls after WM_INITDIALOG, then a
// WM_COMMAND for the button; 0 closes the dialog with WM_CLOSE instead.
struct DialogAnswers {
    std::map<int, std::string> texts;
    int button = 0;
};
SC_MAXSDK_HOST void SetDialogAnswers(const DialogAnswers &answers);

// Receives every message box (text, caption). Without a sink they go to standard error.
SC_MAXSDK_HOST void
SetMessageSink(std::function<void(const std::string &text, const std::string &caption)> sink);

} // namespace sc::maxsdk
