// A list of device objects (vertex buffers, index buffers or textures) of a mesh. The meshes of
// one model share the list of the objects they share on a device, each holding references of
// its own to the objects, until one changes its list (a posed mesh taking a vertex buffer of its
// own, say), which then takes a list of its own.
#pragma once

#include "SharedArray.h"

struct IUnknown;

using DeviceObjectList = SharedArray<IUnknown *>;
