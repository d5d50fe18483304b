// The instance handle of the engine module, handed to every space and to the framework.
#pragma once

#include "base/types.h"

HINSTANCE ModuleInstance();
