/*
 * Keeps one static descriptor, whose address GetRigwriterDesc hands out. Create makes a new
 * Rigwriter on each call, and the name and category are looked up by resource ID.
 */
#include "RigwriterClassDesc.h"

#include "PluginModule.h"
#include "Resource.h"
#include "Rigwriter.h"

namespace {
RigwriterClassDesc rigwriterDesc;
}

RigwriterClassDesc *GetRigwriterDesc() {
    return &rigwriterDesc;
}

void *RigwriterClassDesc::Create(BOOL) {
    return new Rigwriter();
}

const char *RigwriterClassDesc::ClassName() {
    return GetString(IDS_CLASS_NAME);
}

const char *RigwriterClassDesc::Category() {
    return GetString(IDS_CATEGORY);
}

HINSTANCE RigwriterClassDesc::HInstance() {
    return ModuleInstance();
}
