#include "ResourcePicker.h"

namespace {
ResourcePickerHook &Hook() {
    static ResourcePickerHook hook;
    return hook;
}
} // namespace

bool PickResource(int kind, const std::wstring &style, std::wstring &chosen) {
    // Without a picker nothing is chosen, as when the author cancels.
    return Hook() ? Hook()(kind, style, chosen) : false;
}

void SetResourcePickerHook(ResourcePickerHook hook) {
    Hook() = std::move(hook);
}
