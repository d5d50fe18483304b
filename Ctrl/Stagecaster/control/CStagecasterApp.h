// The control module object: one static instance; it overrides nothing of its base.
#pragma once

#include "com/olecontrol.h"

class CStagecasterApp : public COleControlModule {};

extern CStagecasterApp theApp;
