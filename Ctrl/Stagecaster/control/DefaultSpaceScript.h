// The start-up script the control gives SetView when its window is created. It does not parse
// (its third line opens "<BackId='1'"), so every new control starts with an empty space; the
// framework state, render window and device are set up all the same.
#pragma once

extern const wchar_t *const DefaultSpaceScript;
