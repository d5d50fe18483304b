// The module's static objects and its exported entry points: the module object, the two class
// factories and self-registration.
#include "com/olecontrol.h"
#include "control/CStagecasterApp.h"
#include "control/CStagecasterCtrl.h"
#include "control/CStagecasterPropPage.h"
#include "control/StagecasterIds.h"
#include "control/StagecasterResources.h"

CStagecasterApp theApp;

namespace {

// These strings must be defined above the factories: objects in one file are constructed in order
// of definition, and the registrations keep c_str() pointers into them. They must also stay
// unchanged for as long as those pointers are used.
const std::wstring g_controlTypeName = LoadModuleString(IDS_STAGECASTER);
const std::wstring g_pageTypeName = LoadModuleString(IDS_STAGECASTER_PPG);

COleObjectFactory::Registration ControlRegistration() {
    COleObjectFactory::Registration r;
    r.progId = kStagecasterProgId;
    r.typeName = g_controlTypeName.c_str();
    r.isControl = true;
    r.miscStatus = kStagecasterMiscStatus;
    r.typeLib = &LIBID_StagecasterLib;
    r.typeLibVersion = L"1.0";
    r.threadingModel = L"Apartment";
    r.toolboxBitmap = IDB_STAGECASTER;
    return r;
}

// Sets no type library, status bits or toolbox bitmap, so these keep the defaults of Registration.
COleObjectFactory::Registration PropPageRegistration() {
    COleObjectFactory::Registration r;
    r.progId = kStagecasterPropPageProgId;
    r.typeName = g_pageTypeName.c_str();
    r.threadingModel = L"Apartment";
    return r;
}

} // namespace

// CStagecasterCtrlFactory and CStagecasterPropPageFactory.
COleObjectFactory CStagecasterCtrlFactory(CLSID_Stagecaster, &CreateStagecasterCtrl, ControlRegistration());
COleObjectFactory CStagecasterPropPageFactory(CLSID_StagecasterPropPage, &CreateStagecasterPropPage,
                                              PropPageRegistration());

SC_IMPLEMENT_CLASS_OBJECT_EXPORTS()

SC_COM_EXPORT HRESULT DllRegisterServer() {
    // The type library goes first, then all factories. SELFREG_E_CLASS therefore means that the
    // type library step had already succeeded.
    if (!AfxOleRegisterTypeLib(AfxGetInstanceHandle(), LIBID_StagecasterLib, kTypeLibHelpString))
        return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(TRUE))
        return SELFREG_E_CLASS;
    return S_OK;
}

SC_COM_EXPORT HRESULT DllUnregisterServer() {
    // Takes the same order as registration, so a failure at the type library leaves the class
    // entries untouched. FALSE asks for removal where DllRegisterServer passes TRUE.
    if (!AfxOleUnregisterTypeLib(LIBID_StagecasterLib, kTypeLibMajor, kTypeLibMinor))
        return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(FALSE))
        return SELFREG_E_CLASS;
    return S_OK;
}
