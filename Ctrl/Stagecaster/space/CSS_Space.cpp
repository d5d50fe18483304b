// Construction, first-time set-up, emptying and teardown of the space.
#include "space/CSS_Space.h"
#include "space/EventKinds.h"
#include "framework/sound.h"

#include "base/crt.h"
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_NPCItem.h"
#include "space/SpaceDialog.h"
#include "space/SpaceOwner.h"
#include "space/SpeciesInfo.h"
#include "events/SpaceEvent.h"
#include "render/AssetLoading.h"
#include "render/CSR_MeshData.h"
#include "render/CSR_ObjAnimation.h"
#include "space/FrameworkControl.h"
#include "space/RenderCache.h"
#include "d3dx/d3dx9.h"
#include "framework/framework.h"
#include "win/window.h"

#include <ctime>

CSS_Space::CSS_Space(SpaceOwner *owner, HINSTANCE instance)
    : OwnerControl(owner), Instance(instance), Render(instance, this), EventManager(this) {
    ControlWindow = owner ? owner->GetControlWindow() : nullptr;
    // Index 0 is Character, 1 NPC and 2 Object; these lists last until ClearAll, while ClearItems
    // only empties them.
    for (int kind = 0; kind < 3; ++kind)
        Species.Add(new CPtrArray);
    // The renderer's owner is always a space.
    Render.RaiseLinkEvent = [](CSR_RenderOwner *owner, const std::wstring &kind, CSR_RenderItem *record,
                               int eventId, int subId, int animationId, bool alone) {
        auto *space = static_cast<CSS_Space *>(owner);
        return space ? space->RaiseLinkEvent(kind, record, eventId, subId, animationId, alone) : true;
    };
    Render.RenderItemEmitters = [](CSR_RenderOwner *owner) {
        if (owner)
            static_cast<CSS_Space *>(owner)->RenderItemEmitters();
    };
}

namespace {

// Destroys each record's contents and then the record, but leaves the list object to the caller:
// ClearItems keeps it for reuse, ClearAll deletes it.
void FreeSpeciesList(CPtrArray *list) {
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        auto *s = static_cast<SpeciesInfo *>(list->GetAt(i));
        DestroySpeciesInfo(s);
        delete s;
    }
    list->RemoveAll();
}

} // namespace

// Frees the render records held in the renderer's cache, each by its kind, and empties it.
void EmptyRenderCache(CSR_CharacterRender &render) {
    for (INT_PTR i = 0; i < render.Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(render.Items[i]);
        if (item->Mesh)
            item->Mesh->ReleaseDeviceObjects();
        // An Object's record is handed over whole, so no delete follows; the other kinds are
        // destroyed and then deleted here.
        if (item->Kind.Kind() == ItemKind::Object) {
            DeleteRenderItem(item);
        } else if (item->Kind.Kind() == ItemKind::Back) {
            DestroyBackRenderItem(item);
            delete item;
        } else {
            DestroyRenderItem(item);
            delete item;
        }
    }
    render.Items.RemoveAll();
    render.ItemBoxes.Reset();
}

// The returned value is LoadSpaceXml's alone: a 0 does not stop the window, device and sound from
// being set up, and a failure there does not change it.
int CSS_Space::InitSpace(CSS_Space *space, HWND controlWindow, std::wstring_view text, std::wstring &message) {
    space->ScriptText = text;
    space->ControlWindow = controlWindow;

    // The framework state first: every framework call below reaches it through the lookup.
    InstallFrameworkHooks();
    // The leading :: is needed because the member of the same name hides the type.
    space->FrameworkState = new ::FrameworkState;

    // Registered before FWCreateDevice, so that the first device already reaches these callbacks;
    // each is given the space as its context.
    FWSetCallbackDeviceCreated(DeviceCreatedCallback, space);
    FWSetCallbackDeviceReset(DeviceResetCallback, space);
    FWSetCallbackDeviceLost(DeviceLostCallback, space);
    FWSetCallbackDeviceDestroyed(DeviceDestroyedCallback, space);
    FWSetCallbackMsgProc(MsgProcCallback, space);
    FWSetCallbackKeyboard(KeyboardCallback, space);
    FWSetCallbackFrameRender(FrameRenderCallback, space);
    FWSetCallbackFrameMove(FrameMoveCallback, space);
    FWSetCursorSettings(true, true);

    // wcsncpy adds no terminator when the text fills the count. Arial has 5 characters, so zeros
    // fill elements 5 to 30, and the next line closes element 31 whatever the length of the name.
    wcsncpy(space->StatusFontFace, L"Arial", 31);
    space->StatusFontFace[31] = 0;

    // The script is read before the render window and the device exist.
    int result = space->LoadSpaceXml(text, message);
    // Set whatever the result was, and before the window and device are made, so callbacks raised
    // while making them find the space loaded.
    space->Loaded = true;
    if (space->Released)
        return result; // let go from inside an event of the reading: no window, no device

    RECT client{};
    GetClientRect(controlWindow, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;

    FWInit();
    FWCreateWindow(controlWindow, space->Instance, L"", width, height);
    space->RenderWindow = FWGetHWND();
    FWCreateDevice(0, true, width, height, IsDeviceAcceptableCallback, ModifyDeviceSettingsCallback, space);
    // Narrowed to 16 bits: a width of 1920 is kept as it is, but 65536 would become 0.
    space->Render.WindowWidth = static_cast<uint16_t>(width);
    space->Render.WindowHeight = static_cast<uint16_t>(height);
    space->Render.RenderWindow = space->RenderWindow;
    space->Render.ControlWindow = controlWindow;

    sc::srand(static_cast<unsigned int>(std::time(nullptr)));
    space->Visible = 0;

    space->SoundManager = new CSoundManager;
    // The format is tried only once Initialize has succeeded: 2 channels at 22050 Hz and 16 bits,
    // or 88200 bytes a second. After a failure the manager object stays, and the destructor
    // deletes it.
    if (FAILED(space->SoundManager->Initialize(space->RenderWindow, DSSCL_PRIORITY)) ||
        FAILED(space->SoundManager->SetPrimaryBufferFormat(2, 22050, 16)))
        MessageBoxW(space->RenderWindow, L"Error initializing DirectSound.  Application will now exit.",
                    L"Stagecaster", MB_OK | MB_ICONERROR); // the space runs on without sound
    return result;
}

CSS_Space::~CSS_Space() {
    // The order matters: sounds stop while their manager still exists, and the render cache is
    // emptied before the framework shuts down. FWShutdown still needs FrameworkState, so the state
    // is deleted only after it.
    ClearAll();
    StopAllSounds(this);
    FreeAniAnimation(ScratchBoneAnimation);
    ScratchBoneAnimation = nullptr;
    delete ScratchAnimationHolder;
    ScratchAnimationHolder = nullptr;
    delete SoundManager;
    SoundManager = nullptr;
    EmptyRenderCache(Render);
    // The device-lost call of the shutdown then does nothing; the device-destroyed call runs.
    Loaded = false;
    if (FrameworkState) {
        FWShutdown();
        delete FrameworkState;
        FrameworkState = nullptr;
    }
    // The device-destroyed call has released them; this covers a device that never came.
    SAFE_RELEASE(StatusFont);
    SAFE_RELEASE(NameTagSprite);
    StopMovie(&Movie);
}

// Deletes the species lists themselves, so the loop over Species at the end of ClearItems finds
// nothing here. A space that is to read another script needs those lists and must be emptied by
// one of the other methods.
void CSS_Space::ClearAll() {
    for (INT_PTR i = 0; i < Species.GetSize(); ++i) {
        auto *list = static_cast<CPtrArray *>(Species[i]);
        FreeSpeciesList(list);
        delete list;
    }
    Species.RemoveAll();
    ClearAppSpecies();
    ClearItems();
    FreeVariables();
}

void CSS_Space::ClearAppSpecies() {
    for (INT_PTR i = 0; i < AppSpecies.GetSize(); ++i) {
        auto *list = static_cast<CPtrArray *>(AppSpecies[i]);
        FreeSpeciesList(list);
        delete list;
    }
    AppSpecies.RemoveAll();
}

// ResetContent already drops the items, dialogs, events and species entries through ClearItems;
// the App's species and the variables are what it leaves.
void CSS_Space::ClearScriptContent() {
    ResetContent();
    ClearAppSpecies();
    FreeVariables();
}

void CSS_Space::ClearItems() {
    // Front to back; no item's teardown looks at the arrays, so each is emptied once at the end
    // rather than closed up after every item.
    for (CPtrArray *items : {&BackItems, &CharacterItems, &NpcItems, &ObjectItems}) {
        for (INT_PTR i = 0; i < items->GetSize(); ++i)
            delete static_cast<CSS_ObjectItem *>(items->GetAt(i));
        items->RemoveAll();
    }
    CurrentCharacter = nullptr;
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs.GetAt(i));
        // Focus is dropped before the controls go, and the dialog leaves the manager before it is
        // destroyed, so that neither is left pointing at freed memory.
        CUIDialog::ClearFocus();
        dialog->Dialog.RemoveAllControls();
        DialogResourceManager.UnregisterDialog(&dialog->Dialog);
        DestroySpaceDialog(dialog);
        delete dialog;
    }
    Dialogs.RemoveAll();
    FreeSpaceEvents(Events);
    EventManager.ClearQueues();
    for (INT_PTR i = 0; i < Species.GetSize(); ++i)
        FreeSpeciesList(static_cast<CPtrArray *>(Species[i]));
}

// When full is false, SavedScript and the variables survive; the App's species stay in both cases.
void CSS_Space::ClearSpace(bool full) {
    if (full)
        SavedScript.clear();
    ScriptText.clear();
    CurrentCharacter = nullptr;
    EventManager.Hold = true; // the one-shot start-up definitions wait for the start events
    Play.Restart();
    SyncPending = true;
    Render.SelectedKind.clear();
    Render.SelectedDialogId = -1;
    Render.SelectedId = -1;
    Render.CameraHeight = 0.0f;
    ClearItems();
    EmptyRenderCache(Render);
    if (full)
        FreeVariables();
    Render.SpaceScrollX = Render.SpaceScrollY = Render.SpaceScrollZ = 0;
    Render.CameraLift = Render.CameraHeight = 0.0f;
}

// Leaves SavedScript, the play state, the selection and the camera as they were, which is where it
// differs from ClearSpace.
void CSS_Space::ResetContent() {
    ScriptText.clear();
    ClearItems();
    EmptyRenderCache(Render);
}
