// Loading and deleting items and maps: the Back map or background mesh, script items and new
// items made from an action, two-phase deletion in play mode, and the item's own events.
#include "base/files.h"
#include "vocab/ParamSources.h"
#include "base/format.h"
#include "base/path.h"
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_NPCItem.h"
#include "space/CSS_Space.h"
#include "space/SpeciesInfo.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "space/ItemsWithId.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"
#include "render/AssetLoading.h"
#include "render/CSR_MeshData.h"
#include "vocab/ActionMethods.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string_view>
#include <cerrno>
#include <unistd.h>

using sc::vocab::Method;
using sc::vocab::MethodOf;

namespace {

// The value of a Back FileUrl that names the map folder and no file.
bool IsNoMap(const std::wstring &file) {
    return file == L"Resource\\\\Map\\" || file == L"Resource\\Map\\";
}

// The kind code and species-list index of an item kind word.
bool ItemKindInfo(const std::wstring &kind, ItemKind &code, int &speciesIndex) {
    if (!ActorKindFromWord(kind, code))
        return false;
    speciesIndex = sc::vocab::SpeciesIndex(code);
    return true;
}

template <class Queue> void ForgetItem(Queue &queue, const CSS_ObjectItem *item) {
    for (INT_PTR i = 0; i < queue.GetSize(); ++i) {
        auto *entry = static_cast<RunningEvent *>(queue[i]);
        if (entry->ActingItem == item)
            entry->ActingItem = nullptr;
    }
}

} // namespace

bool CSS_Space::IsStyleResourcePath(const std::wstring &path) const {
    StylePathAnswer &last = lastStylePath_;
    const bool same = last.known && last.path == path && last.style == StyleAlias;
    const bool kept = sc::KeptPathAnswers::Active();
    if (same &&
        (!last.inFolder || (kept && last.kept && last.generation == sc::KeptPathAnswers::Generation())))
        return last.inFolder && last.stays;
    const bool inFolder = same ? last.inFolder : IsInStyleFolderText(path);
    // Inside the folder on the file system too, also through symbolic links.
    const bool stays = inFolder && StaysInStyleFolder(path);
    last.known = true;
    last.path = path;
    last.style = StyleAlias;
    last.inFolder = inFolder;
    last.kept = kept;
    last.generation = sc::KeptPathAnswers::Generation();
    last.stays = stays;
    return stays;
}

CSR_MeshData *CSS_Space::LoadStyleMesh(const std::wstring &file) {
    // The mesh loader tells of a file that is missing, no file or damaged.
    if (file.empty() || !AcceptFile(L"mesh", file, IsStyleResourcePath(file), false))
        return nullptr;
    return LoadChaMesh(file, 1);
}

bool CSS_Space::AcceptFile(const wchar_t *what, const std::wstring &path, bool inFolder, bool askFile) {
    const std::wstring why = !inFolder ? WhyNameRefused(path) : askFile ? WhyNotAFile(path) : std::wstring();
    if (!why.empty())
        ReportRefusedFile(what, path, why);
    return why.empty();
}

bool CSS_Space::IsInStyleFolderText(const std::wstring &path) const {
    // A NUL would end the name the file system is given: what it names is not what was checked.
    if (path.empty() || path.find(L'\0') != std::wstring::npos || !sc::IsContainedRelativePath(path))
        return false;
    // The path begins with "Resource\<style>\", in any case and with either separator; asked for
    // every item loaded, so it is compared in place.
    constexpr std::wstring_view kFolder = L"Resource\\";
    const size_t style = kFolder.size(), prefix = style + StyleAlias.size() + 1;
    if (path.size() <= prefix)
        return false;
    for (size_t i = 0; i < prefix; ++i) {
        const wchar_t a = path[i] == L'/' ? L'\\' : path[i];
        const wchar_t want = i < style ? kFolder[i] : i + 1 < prefix ? StyleAlias[i - style] : L'\\';
        // Equal characters are equal in any case; only differing ones are lowered.
        if (a != want && std::towlower(a) != std::towlower(want))
            return false;
    }
    // What follows the style's folder must itself stay inside it.
    return sc::IsContainedRelativePath(std::wstring_view(path).substr(prefix));
}

void CSS_Space::LoadBackMap(int id, bool follow) {
    UnloadBackMap(id);
    DeviceReady = true;
    CSS_BackItem *back = nullptr;
    for (INT_PTR i = 0; i < BackItems.GetSize() && !back; ++i)
        if (static_cast<CSS_BackItem *>(BackItems[i])->Id == id)
            back = static_cast<CSS_BackItem *>(BackItems[i]);
    if (!back || IsNoMap(back->MapFile))
        return;
    // A map outside the style's folder is treated as a file that cannot be opened.
    char head[6] = {};
    bool opened = false;
    const wchar_t *why = L"the file lies outside the style's folder";
    if (IsStyleResourcePath(back->MapFile)) {
        const int fd = sc::OpenRegularFile(sc::ResolvePath(back->MapFile).c_str());
        why = errno == ENOENT || errno == ENOTDIR ? L"the file does not exist"
              : errno == EISDIR                   ? L"it is a folder"
              : errno == EINVAL                   ? L"it is not a regular file"
                                                  : L"the file cannot be read";
        if (fd >= 0) {
            opened = true;
            for (size_t got = 0; got < 5;) {
                const ssize_t n = ::read(fd, head + got, 5 - got);
                if (n <= 0 && !(n < 0 && errno == EINTR))
                    break;
                got += n > 0 ? static_cast<size_t>(n) : 0;
            }
            ::close(fd);
        }
    }
    if (!opened) {
        // Told to the user as a refused map is; the Back stays, without a map.
        ReportRefusedFile(L"map", back->MapFile, why);
        back->MapType.clear();
        return;
    }
    if (std::memcmp(head, "IBSP.", 5) == 0) {
        back->KindCode = 0;
        Render.LoadBspMap(back->MapFile, MapShade);
        back->MapType = L"BSP_VER3";
        ApplyBackTransform();
    } else {
        Render.SetupCamera();
        back->KindCode = 0;
        CSR_MeshData *mesh = back->MapFile.empty() ? nullptr : LoadChaMesh(back->MapFile, 0);
        if (CSR_RenderItem *record = Render.SetItem(mesh, id, id, L"Back", back->Alias))
            Render.CreateItemBuffers(record);
        back->MapType = L"NORMAL_VER1";
        ApplyBackTransform();
    }
    ShowItem(nullptr, id, ItemKind::Back, back->Show != 0, true);
    CreateStatusFont();
    Render.SelectedKind = L"Back";
    Render.SelectedDialogId = -1;
    Render.SelectedId = id;
    CameraUpdate(follow);
}

void CSS_Space::UnloadBackMap(int id) {
    for (INT_PTR i = 0; i < BackItems.GetSize(); ++i) {
        if (static_cast<CSS_ObjectItem *>(BackItems[i])->Id != id)
            continue;
        Render.FreeBspMap();
        Render.SelectedKind.clear();
        Render.SelectedDialogId = -1;
        Render.SelectedId = -1;
    }
}

CSS_CharacterItem *CSS_Space::LoadItem(int targetNode, const CSS_EventAnimation *action,
                                       const CtrlDataRow *param, bool actor, bool existing) {
    if (!action || BackItems.IsEmpty() || static_cast<CSS_BackItem *>(BackItems[0])->MapType.empty())
        return nullptr;
    std::wstring species = param ? param->SubParam : action->SubParam;
    ItemKind code;
    int speciesIndex = 0;
    if (!ItemKindInfo(param ? param->TargetType.Word() : action->TargetStyle.Word(), code, speciesIndex))
        return nullptr;
    // The kind's own word, equal to the one given and no copy of it: an event raised on the way
    // may let the host replace the record the given one lies in.
    const std::wstring &kind = KindName(code);
    CPtrArray &items = ItemArray(code);
    const bool actorLoad = MethodOf(action->Method) == Method::ActorLoad && actor;
    auto loadMesh = [&](const std::wstring &file) { return LoadStyleMesh(file); };

    CSS_ObjectItem *item = nullptr;
    if (action->AnimationId == -1 || existing) {
        item = LastItemWithId(items, ItemsById[static_cast<int>(code)], action->TargetId, false);
        if (item) {
            if (!item->SpaceItem)
                return nullptr;
            // Every item from the start of the list up to the first with that Id has its
            // position copied into its previous position; the items an earlier load already
            // passed, and that nothing changed since, are as the copy would leave them.
            const INT_PTR first = ItemsById[static_cast<int>(code)].Find(items, action->TargetId).front();
            CopiedPositions &copied = PositionsCopied[static_cast<int>(code)];
            const INT_PTR kept = copied.Kept(items);
            for (INT_PTR i = kept; i <= first; ++i) {
                auto *passed = static_cast<CSS_ObjectItem *>(items[i]);
                passed->PrevXPosition = passed->XPosition;
                passed->PrevYPosition = passed->YPosition;
                passed->PrevZPosition = passed->ZPosition;
                passed->PositionSet = 1;
            }
            copied.Keep(items, std::max(kept, first + 1));
            auto *passed = static_cast<CSS_ObjectItem *>(items[first]);
            CSR_RenderItem *record = Render.SetItem(loadMesh(passed->FileUrl), action->TargetId,
                                                    action->TargetId, kind, action->Alias);
            Render.UpdateItemCenter(action->TargetId);
            PushItemTransform(action->TargetId, kind, false);
            if (record) {
                record->Mesh->ComputeNormals();
                ShowItem(nullptr, action->TargetId, code, passed->Show != 0, true);
                Render.CreateItemBuffers(record);
            }
        }
    } else {
        if (targetNode == -1)
            return nullptr;
        item = LastItemWithId(items, ItemsById[static_cast<int>(code)], targetNode, true);
        bool made = false;
        if (!item) {
            // The space never holds more items than it may take back from its own script.
            if (!MayAddItem())
                return nullptr;
            // One past the largest Id, so that a new item never takes an Id in use.
            int id = targetNode;
            if (!items.IsEmpty()) {
                id = static_cast<CSS_ObjectItem *>(items[0])->Id;
                for (INT_PTR i = 1; i < items.GetSize(); ++i)
                    id = std::max(id, static_cast<CSS_ObjectItem *>(items[i])->Id);
                ++id;
            }
            const uint64_t madeBefore = CSS_ObjectItem::MadeCount();
            if (code == ItemKind::Character)
                item = new CSS_CharacterItem;
            else if (code == ItemKind::NPC)
                item = new CSS_NPCItem;
            else
                item = new CSS_ObjectItem;
            item->Id = id;
            item->KindCode = static_cast<int>(code);
            items.Add(item);
            ItemsMadeHere(madeBefore);
            made = true;
        }
        std::wstring file;
        if (sc::vocab::SourceIs(action->ParamSource, sc::vocab::ParamSource::VariableData)) {
            file = action->BoneAniParam;
        } else if (sc::vocab::SourceHas(action->ParamSource, sc::vocab::kNamesItem)) {
            for (INT_PTR i = 0; i < items.GetSize(); ++i) {
                auto *other = static_cast<CSS_ObjectItem *>(items[i]);
                if (other->Species == species) {
                    file = other->FileUrl;
                    break;
                }
            }
        }
        if (file.empty())
            file = action->BoneAniParam;
        item->FileUrl = file;
        item->Species = species;
        item->Alias = action->Alias;
        // Nor more than its own written script may bring back.
        if (made &&
            !ScriptMayGrow(ItemGrowth(*item, speciesIndex),
                           L"The item is not made: the space would write a longer script than it may read")) {
            items.RemoveAt(items.GetSize() - 1);
            ItemRemovedHere(code, items.GetSize(), item->Id);
            delete item;
            return nullptr;
        }
        item->Show = 1;
        item->PositionSet = 1;
        item->XPosition = item->PrevXPosition = item->OrgXPosition = action->TransformX;
        item->YPosition = item->PrevYPosition = item->OrgYPosition = action->TransformY;
        item->ZPosition = item->PrevZPosition = item->OrgZPosition = action->TransformZ;
        item->XSize = action->SizeX;
        item->YSize = action->SizeY;
        item->ZSize = action->SizeZ;
        item->XRotate = action->RotateX;
        item->YRotate = action->RotateY;
        item->ZRotate = action->RotateZ;
        const int id = item->Id;
        CSR_RenderItem *record = Render.SetItem(loadMesh(file), id, id, kind, item->Alias);
        if (record) {
            Render.UpdateItemCenter(id);
            PushItemTransform(id, kind, actorLoad);
            record->Mesh->ComputeNormals();
            ShowItem(nullptr, id, code, true, true);
            Render.CreateItemBuffers(record);
        } else {
            // No mesh: only the record made here goes again; other items stay as they are.
            if (made) {
                for (INT_PTR i = items.GetSize() - 1; i >= 0; --i)
                    if (items[i] == item) {
                        items.RemoveAt(i);
                        ItemRemovedHere(code, i, item->Id);
                        break;
                    }
                delete item;
            }
            item = nullptr;
        }
    }
    if (item)
        ApplySpeciesToItem(speciesIndex, item);
    if ((MethodOf(action->Method) == Method::ActorLoad || MethodOf(action->Method) == Method::LoadItem) &&
        item && PlayMode && item->SpaceItem && item->Show) {
        if (!RaiseItemEvent(L"EVENT_ACTOR_LOAD", kind, item->Species, item->Id))
            RaiseItemEvent(L"EVENT_ACTOR_IDLETIME", kind, item->Species, item->Id);
    }
    if (actor)
        Render.UpdateMapCamera();
    if (item) {
        Render.SelectedKind = kind;
        Render.SelectedDialogId = -1;
        Render.SelectedId = item->Id;
    }
    return code == ItemKind::Character ? static_cast<CSS_CharacterItem *>(item) : nullptr;
}

void CSS_Space::DeleteItem(ItemKind code, int id) {
    if (!sc::vocab::IsActorKind(code))
        return;
    CSS_ObjectItem *item = FindItem(code, id);
    if (!item)
        return;
    bool raised = false;
    if (PlayMode)
        raised = RaiseItemEvent(L"EVENT_ACTOR_DELETE", sc::vocab::TextOfKind(code), item->Species, id);
    if (!raised)
        RemoveItem(code, id);
    Render.SelectedKind.clear();
    Render.SelectedDialogId = -1;
    Render.SelectedId = -1;
}

void CSS_Space::RemoveItem(ItemKind code, int id) {
    if (!sc::vocab::IsActorKind(code))
        return;
    INT_PTR at = -1;
    CSS_ObjectItem *item = FindItem(code, id, &at);
    if (!item)
        return;
    Render.SetItem(nullptr, 0, id, KindName(code), L"");
    if (code == ItemKind::Character && static_cast<CSS_ObjectItem *>(CurrentCharacter) == item)
        CurrentCharacter = nullptr;
    ItemArray(code).RemoveAt(at);
    ItemRemovedHere(code, at, id);
    // Nothing may point at the item once it is gone: the running events acting on it and the
    // items that target or carry it forget it.
    ForgetItem(EventManager.ActiveEvents, item);
    ForgetItem(EventManager.TimedEvents, item);
    ForgetItem(EventManager.KeptEvents, item);
    // The walk is skipped while no item has been given a carrier or a target since one found none.
    const uint64_t given = CSS_ObjectItem::ReferencesGiven();
    if (given != ReferencesNoneAt) {
        bool held = false;
        for (ItemKind k : {ItemKind::Back, ItemKind::Character, ItemKind::NPC, ItemKind::Object}) {
            CPtrArray &list = ItemArray(k);
            for (INT_PTR j = 0; j < list.GetSize(); ++j) {
                auto *other = static_cast<CSS_ObjectItem *>(list[j]);
                if (other->TargetItem() == item)
                    other->SetTargetItem(nullptr);
                if (other->Carrier() == item)
                    other->SetCarrier(nullptr);
                held = held || other->TargetItem() || other->Carrier();
            }
        }
        if (!held)
            ReferencesNoneAt = given;
    }
    delete item;
}

void CSS_Space::DeleteSpecies(ItemKind kind, const std::wstring &species) {
    const int index = sc::vocab::SpeciesIndex(kind);
    if (index < 0)
        return;
    CPtrArray *list = SpeciesList(index);
    if (!list)
        return;
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        auto *s = static_cast<SpeciesInfo *>(list->GetAt(i));
        if (s->Alias != species)
            continue;
        list->RemoveAt(i);
        DestroySpeciesInfo(s);
        delete s;
        return;
    }
}

bool CSS_Space::RaiseItemEvent(const std::wstring &flag, const sc::vocab::ItemKindText &kind,
                               const std::wstring &species, int id) {
    const bool current = kind.Is(ItemKind::Character) && CurrentCharacter && CurrentCharacter->Id == id;
    if (!ItemExists(kind.Word(), id))
        return false;
    for (INT_PTR i = 0; i < Events.GetSize(); ++i) {
        auto *d = static_cast<SpaceEvent *>(Events[i]);
        if (d->Flag != flag || !d->SourceStyle.SameWord(kind) || d->Species != species)
            continue;
        auto *e = new FiredEvent;
        e->ID = d->Id;
        e->SubID = d->SubId;
        e->SourceType = d->SourceStyle;
        e->SourceSpecies = d->Species;
        e->ParentId = d->ParentId;
        e->EventFlag = d->Flag;
        e->SourceID = id;
        e->TargetNode = id;
        e->Animation = 1;
        e->AloneAnimation = 0;
        e->SelfEvent = 1;
        e->IsCurrentCharacter = current ? 1 : 0;
        EventManager.AddOutgoing(e);
        return true;
    }
    return false;
}

void CSS_Space::ReloadItemMesh(CSS_ObjectItem *item, ItemKind code) {
    if (!item)
        return;
    const std::wstring &kind = KindName(code);
    CSR_MeshData *mesh = LoadStyleMesh(item->FileUrl);
    CSR_RenderItem *record = Render.SetItem(mesh, item->Id, item->Id, kind, item->Alias);
    if (record)
        Render.CreateItemBuffers(record);
    Render.UpdateItemCenter(item->Id);
    PushItemTransform(item->Id, kind, false);
    ShowItem(nullptr, item->Id, code, item->Show != 0, true);
}
