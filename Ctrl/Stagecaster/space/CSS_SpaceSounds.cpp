// Sounds of a space: one per item and one background sound, played from wave files of the style.
#include "space/CSS_Space.h"

#include "base/path.h"
#include "space/CSS_ObjectItem.h"
#include "space/EventKinds.h"
#include "framework/sound.h"

#include <sys/stat.h>

#include <cwctype>

namespace {

constexpr long long kMaxSoundFileBytes = 3000000;

void DeleteSound(CSound *&sound) {
    if (!sound)
        return;
    for (DWORD i = 0; i < sound->BufferCount(); ++i) {
        sound->GetBuffer(i)->Stop();
        sound->GetBuffer(i)->SetCurrentPosition(0);
    }
    delete sound;
    sound = nullptr;
}

// The size of the file, or -1 when it cannot be opened.
long long FileSize(const std::wstring &path) {
    struct stat st;
    if (::stat(sc::ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

} // namespace

bool CSS_Space::IsStyleAliasContained(const std::wstring &alias) {
    return alias.find(L'\0') == std::wstring::npos && sc::IsContainedRelativePath(alias);
}

bool CSS_Space::IsStyleFile(const std::wstring &path) const {
    // A NUL would end the name the file system is given: what it names is not what was checked.
    if (path.empty() || path.find(L'\0') != std::wstring::npos || !sc::IsContainedRelativePath(StyleAlias))
        return false;
    // Under "Resource\<style>\" (either separator, any letter case).
    auto fold = [](std::wstring text) {
        for (wchar_t &c : text)
            c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
        return text;
    };
    const std::wstring prefix = fold(L"Resource\\" + StyleAlias + L"\\");
    return !StyleAlias.empty() && fold(path.substr(0, prefix.size())) == prefix &&
           sc::IsContainedRelativePath(std::wstring_view(path).substr(prefix.size())) &&
           StaysInStyleFolder(path);
}

bool CSS_Space::StaysInStyleFolder(const std::wstring &path) const {
    // Asked for every item loaded: within one call of the host the answers for a path are kept.
    return !sc::KeptPathExists(path) || sc::KeptIsPathInside(path, L"Resource\\" + StyleAlias);
}

// Steps 3 and 4 of playing a sound: the file is checked, made into a sound and played once.
static void MakeAndPlay(CSS_Space &space, CSound *&slot, const std::wstring &path, DWORD flags) {
    long long size = FileSize(path);
    if (size < 0 || size > kMaxSoundFileBytes || !space.IsStyleFile(path) || !space.Sounds()) {
        slot = nullptr;
        return;
    }
    CSound *sound = nullptr;
    HRESULT hr = space.Sounds()->Create(&sound, path.c_str(), flags, DS3DALG_DEFAULT, 1);
    if (SUCCEEDED(hr) && sound) {
        // Any success plays, also one without 3-D virtualization.
        slot = sound;
        slot->Play(0, 0, 0);
    } else {
        delete sound;
        slot = nullptr;
    }
}

void CSS_Space::PlaySound(ItemKind kind, int id, const std::wstring &path) {
    if (sc::vocab::KindHas(kind, sc::vocab::kSpaceItem)) {
        PlayItemSound(id, kind, path);
    } else {
        PlayBackgroundSound(path);
    }
    ApplySoundVolume();
}

void CSS_Space::PlayItemSound(int id, ItemKind kind, const std::wstring &path) {
    CSS_ObjectItem *item = FindItem(kind, id);
    if (!item)
        return;
    DeleteSound(item->Sound);
    MakeAndPlay(*this, item->Sound, path, DSBCAPS_CTRLVOLUME);
}

void CSS_Space::PlayBackgroundSound(const std::wstring &path) {
    DeleteSound(BackgroundSound);
    // Made without volume control: the background, like the Back item's sound, always plays
    // at full volume (stored spaces are mixed for that).
    MakeAndPlay(*this, BackgroundSound, path, 0);
}

void CSS_Space::ApplySoundVolume() {
    const long volume = Volume * 100L - 10000L;
    for (CPtrArray *items : {&CharacterItems, &NpcItems, &ObjectItems})
        for (INT_PTR i = 0; i < items->GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(items->GetAt(i));
            if (item->Sound)
                item->Sound->GetBuffer(0)->SetVolume(volume);
        }
    SetMovieVolume(&Movie, volume);
}

void CSS_Space::StopAllSounds(CSS_Space *space) {
    if (!space)
        return;
    for (CPtrArray *items :
         {&space->BackItems, &space->CharacterItems, &space->NpcItems, &space->ObjectItems})
        for (INT_PTR i = 0; i < items->GetSize(); ++i)
            DeleteSound(static_cast<CSS_ObjectItem *>(items->GetAt(i))->Sound);
    DeleteSound(space->BackgroundSound);
}
