// Module state of the plug-in library: its instance handle and its string resources.
#pragma once

#include <base/types.h>

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

BOOL DllMain(HINSTANCE instance, ULONG reason, LPVOID reserved);
HINSTANCE ModuleInstance();
bool ControlsInitialised();
// Loads string id into one static 256-byte buffer and returns it (each call overwrites it);
// null when the module instance is not known yet or the string does not exist.
char *GetString(int id);
// Copies string id of the module's string table into buf; its length, 0 when missing.
int LoadStringA(HINSTANCE instance, UINT id, char *buf, int max);

// The options dialog's procedure.
INT_PTR ExportOptionsProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
