// The module's resources: its strings and the texts of its two dialogs.
#pragma once

#include <string>

// String resources by id (1 the control's type name, 2 the page's, 200 the page caption);
// empty for an unknown id.
std::wstring LoadModuleString(unsigned id);

// Dialog 1, the About box.
inline constexpr const wchar_t *kAboutCaption = L"About Stagecaster Control";
inline constexpr const wchar_t *kAboutLine1 = L"Stagecaster Control, Version 1.0";
inline constexpr const wchar_t *kAboutLine2 = L"Plays spaces made with Roomwright.";
// Dialog 200, the property page: a placeholder text only; the control has nothing to edit.
inline constexpr const wchar_t *kPropPagePlaceholder = L"The Stagecaster control has no properties to edit.";
// Type-library texts.
inline constexpr const wchar_t *kTypeLibHelpString = L"Stagecaster ActiveX Control module";
inline constexpr const wchar_t *kTypeLibHelpFile = L"Stagecaster.hlp";
inline constexpr const wchar_t *kDispatchHelpString = L"Dispatch interface for Stagecaster Control";
inline constexpr const wchar_t *kEventsHelpString = L"Event interface for Stagecaster Control";
inline constexpr const wchar_t *kClassHelpString = L"Stagecaster Control";
// The property page's dialog (200): its size and its one text, in dialog units.
inline constexpr long kPropPageWidth = 250;
inline constexpr long kPropPageHeight = 62;
