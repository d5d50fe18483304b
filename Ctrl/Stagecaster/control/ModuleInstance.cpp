#include "control/ModuleInstance.h"

namespace {
// The handle only has to be unique to this module: the address of a module static serves.
const char g_moduleMarker = 0;
} // namespace

HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(const_cast<char *>(&g_moduleMarker)); }
