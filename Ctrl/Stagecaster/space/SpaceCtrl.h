// One control of an in-scene dialog as the script gives it. Its Id is also the toolkit control's
// ID and the dialog's font and texture slot of the control.
#pragma once

#include "base/collections.h"
#include "space/CtrlAttr.h"

#include <cstdint>
#include <string>

struct SpaceCtrl {
    int32_t Id = 0;
    std::wstring Alias; // the control's text
    // Lower-cased: "button", "checkbox", "static", "slider", "radiobutton", "combobox",
    // "editbox" or "listbox"; any other makes no toolkit control.
    std::wstring Style;
    CPtrArray Data; // owned CtrlDataRow: the rows that AddData gives
    int32_t XPosition = -1, YPosition = -1;
    int32_t XSize = 100, YSize = 100;
    bool Show = true;
    CtrlAttr Attr;
};

// The toolkit control type (UI_CONTROL_...) that a style makes, or -1 for a style that makes none.
int ControlTypeOfStyle(const std::wstring &style);

// Frees the control's data rows and skin entries (with their saved elements); the caller frees
// the record.
void DestroySpaceCtrl(SpaceCtrl *control);
