// The options dialog: the delay between samples, About, "GO Create" and Cancel.
#include "PluginModule.h"
#include "Resource.h"
#include "Rigwriter.h"

// The exporter arrives only with WM_INITDIALOG, as the dialog parameter, so a static keeps it for
// the button messages that follow.
INT_PTR ExportOptionsProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    static Rigwriter *exp = nullptr;
    switch (message) {
    case WM_INITDIALOG:
        exp = reinterpret_cast<Rigwriter *>(lParam);
        CenterWindow(hWnd, GetActiveWindow());
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ABOUT:
            if (exp)
                exp->ShowAbout(hWnd);
            break;
        case IDC_GO: {
            BOOL translated = FALSE;
            UINT delay = GetDlgItemInt(hWnd, IDC_DELAY, &translated, FALSE);
            // Text that doesn't parse as an unsigned number leaves the earlier sampleDelay in
            // place, and the dialog still closes with 1.
            if (translated && exp)
                exp->sampleDelay = delay;
            EndDialog(hWnd, 1);
            break;
        }
        case IDC_CANCEL:
            EndDialog(hWnd, 0);
            break;
        }
        break;
    case WM_CLOSE:
        EndDialog(hWnd, 0);
        return TRUE;
    }
    return FALSE;
}
