// D3DX-style helpers over the device.
#pragma once

#include "d3dx/d3dx9math.h"
