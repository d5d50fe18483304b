/*
 * Passes on the handle MFC keeps for the running module.
 */
#include "space/ModuleInstance.h"

#include "com/olecontrol.h"

HINSTANCE ModuleInstance() {
    return AfxGetInstanceHandle();
}
