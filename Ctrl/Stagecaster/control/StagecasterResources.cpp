/*
 * Answers string ids from literals, so it also works while other files' static objects are being
 * constructed.
 */
#include "control/StagecasterResources.h"

#include "control/StagecasterIds.h"

std::wstring LoadModuleString(unsigned id) {
    switch (id) {
    case IDS_STAGECASTER:
        return L"Stagecaster Control";
    case IDS_STAGECASTER_PPG:
        return L"Stagecaster Property Page";
    case IDS_STAGECASTER_PPG_CAPTION:
        return L"General";
    default:
        return L"";
    }
}
