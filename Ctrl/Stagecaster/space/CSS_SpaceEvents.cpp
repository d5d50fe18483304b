// The ResourceEvent section (event definitions with their conditions and actions), the texture
// animation files that actions name, and the FireEvent echoes the host hands back.
#include "space/CSS_Space.h"
#include "space/CSS_ObjectItem.h"
#include "space/EventKinds.h"
#include "space/FireEventText.h"
#include "space/FiredEventFields.h"
#include "space/ScriptValues.h"
#include "events/TextureAnimationData.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/FiredEvent.h"
#include "events/SpaceEvent.h"

#include "base/crt.h"
#include "base/files.h"
#include "base/path.h"
#include "base/strings.h"
#include "d3dx/d3dx9.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

using namespace script;

namespace {

// Negating INT_MIN overflows an int, so that one value becomes INT_MAX instead; every other value
// is simply negated.
int Negate(int value) {
    return value == INT_MIN ? INT_MAX : -value;
}

// Returns the first condition with this Id. The position is written only on a hit, so a caller
// that needs to tell a miss apart can rely on the null result.
EventCondition *FindCondition(const CPtrArray &list, int id, INT_PTR *position = nullptr) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        auto *c = static_cast<EventCondition *>(list[i]);
        if (c->Id == id) {
            if (position)
                *position = i;
            return c;
        }
    }
    return nullptr;
}

} // namespace

SpaceEvent *CSS_Space::FindEvent(int id, int subId) const {
    for (INT_PTR i = 0; i < Events.GetSize(); ++i) {
        auto *d = static_cast<SpaceEvent *>(Events[i]);
        if (d->Id == id && d->SubId == subId)
            return d;
    }
    return nullptr;
}

// The list owns its definitions: the entry is taken out first and then deleted, so the list never
// holds a dead pointer. A definition that is not in the list is left alone and not deleted.
void CSS_Space::RemoveEvent(SpaceEvent *definition) {
    for (INT_PTR i = 0; i < Events.GetSize(); ++i)
        if (Events[i] == definition) {
            Events.RemoveAt(i);
            delete definition;
            return;
        }
}

namespace {

// Packs both numbers into one key, id in the high half. The casts to 32 bits unsigned keep a
// negative subId from sign-extending over the id: id 1 with subId 2 gives 0x0000000100000002.
uint64_t EventKey(int id, int subId) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | static_cast<uint32_t>(subId);
}

} // namespace

// One index serves the whole section, so that each Event does not search the list from its start.
// Room is reserved for the definitions already held plus the section's own, which is the most
// there can be if all are new.
void CSS_Space::ReadResourceEvent(XmlReader &reader) {
    EventIdIndex index;
    index.first.Reserve(static_cast<size_t>(Events.GetSize()) + CountElements(reader, L"Event"));
    WalkElements(reader, L"Event", [&] { ReadEvent(reader, &index); });
}

// Adds, updates or removes definitions, depending on the element's attributes. With an index the
// look-ups go through it, and each change to Events must then be added to it or mark it stale;
// with a null index the lists are searched directly.
void CSS_Space::ReadEvent(XmlReader &reader, EventIdIndex *index) {
    // FireEvent's Event carries ID, not Id, and is passed over here.
    int id = 0;
    if (!ReadInt(reader, L"Id", id))
        return;
    const int subId = IntOrZero(reader, L"SubId");
    // A negative SubId is a removal: it deletes this Id's definitions from that number up. With
    // SubIds 0, 1, 2 and 5 held, SubId -2 deletes 2 and 5 and leaves 0 and 1; SubId 0 cannot be
    // removed this way.
    if (subId < 0) {
        const int from = Negate(subId);
        for (INT_PTR i = 0; i < Events.GetSize();) {
            auto *d = static_cast<SpaceEvent *>(Events[i]);
            if (d->Id == id && d->SubId >= from) {
                // The next entry moves into position i, so i advances only when nothing was
                // removed.
                Events.RemoveAt(i);
                delete d;
                if (index)
                    index->stale = true;
            } else {
                ++i;
            }
        }
        return;
    }
    SpaceEvent *d = nullptr;
    if (index) {
        // After a removal the index may still point to deleted definitions, so it must be rebuilt
        // before it is searched. Waiting until a look-up needs it lets a run of removals cost a
        // single rebuild.
        if (index->stale) {
            index->first.Build(Events, [](const SpaceEvent *e) { return EventKey(e->Id, e->SubId); });
            index->stale = false;
        }
        d = index->first.Find(EventKey(id, subId));
    } else {
        d = FindEvent(id, subId);
    }
    if (!d) {
        d = new SpaceEvent;
        d->Id = id;
        d->SubId = subId;
        Events.Add(d);
        // Entered at once, so that a later Event of the same section with the same Id and SubId
        // updates this definition instead of adding a second one.
        if (index)
            index->first.Add(EventKey(id, subId), d);
    }
    // d->SubId is subId already: the definition was found or made by it. The rest in the order
    // the writer writes them.
    ReadString(reader, L"SourceStyle", d->SourceStyle);
    ReadInt(reader, L"SourceId", d->SourceId);
    ReadInt(reader, L"ParentId", d->ParentId);
    ReadString(reader, L"Flag", d->Flag);
    ReadString(reader, L"MainParam", d->MainParam);
    ReadString(reader, L"SubParam", d->SubParam);
    ReadTruncated(reader, L"StartTime", d->StartTime);
    ReadInt(reader, L"LinkEvent", d->LinkEvent);
    ReadFloat(reader, L"Radius", d->Radius);
    // A definition with a SourceId but no SourceStyle is not kept, even if it was made just above.
    // RemoveEvent deletes d, so the method has to leave here, before the children are read into
    // it.
    if (d->SourceStyle.empty() && d->SourceId != 0) {
        RemoveEvent(d);
        if (index)
            index->stale = true;
        return;
    }
    ItemKind kind;
    if (ActorKindOf(d->SourceStyle, kind)) {
        CSS_ObjectItem *item = nullptr;
        // The item index of a kind is built the first time an Event names that kind, and then
        // reused for the rest of the section. Kinds count from 1 and the arrays from 0, hence the
        // subtraction.
        if (index) {
            // The items stay as they are while the section is read.
            const int k = static_cast<int>(kind) - 1;
            if (!index->itemsMade[k]) {
                index->items[k] = IndexItems(kind);
                index->itemsMade[k] = true;
            }
            item = index->items[k].Find(d->SourceId);
        } else {
            item = FindItem(kind, d->SourceId);
        }
        // When the item is not found, the definition keeps the Species it had.
        if (item)
            d->Species = item->Species;
    }
    // Every child is read as a condition and as an action (its attributes decide whether it is
    // either); the two readers change different lists, so one pass over the children serves both
    // and lists each child's attributes once.
    ForEachChild(reader, [&] {
        ReadCondition(reader, d);
        ReadAnimation(reader, d);
        return true;
    });
    // Removals and rejected definitions have returned by now, so only an Id 0 definition that
    // stays in the list gets here.
    if (id == 0)
        Play.AwaitAppStart();
}

// The size of Flag picks the list, 1 for start and 2 for success conditions, and its sign picks
// the deed: positive adds or updates the condition with this Id, negative cuts the list from it.
void CSS_Space::ReadCondition(XmlReader &reader, SpaceEvent *event) {
    int flag = 0;
    ReadInt(reader, L"Flag", flag);
    CPtrArray *list = nullptr;
    if (flag == 1 || flag == -1)
        list = &event->StartConditions;
    else if (flag == 2 || flag == -2)
        list = &event->SuccessConditions;
    else
        return; // not a condition
    int id = -1;
    ReadInt(reader, L"Id", id);
    if (flag > 0) {
        EventCondition *c = FindCondition(*list, id);
        if (!c) {
            c = new EventCondition;
            c->Id = id;
            list->Add(c);
        }
        ReadString(reader, L"SourceAttr", c->SourceAttr);
        ReadInt(reader, L"SourceAttrID", c->SourceAttrID);
        ReadString(reader, L"SourceFlag", c->SourceFlag);
        ReadInt(reader, L"SourceValue", c->SourceValue);
        ReadString(reader, L"TargetAttr", c->TargetAttr);
        ReadInt(reader, L"TargetAttrID", c->TargetAttrID);
        ReadString(reader, L"TargetFlag", c->TargetFlag);
        ReadInt(reader, L"TargetValue", c->TargetValue);
        return;
    }
    INT_PTR from = -1;
    if (!FindCondition(*list, id, &from))
        return;
    // The cut goes by position, not by Id: with conditions 4, 9, 7 in the list, removing 9 also
    // removes 7. An Id that is not in the list removes nothing.
    while (list->GetSize() > from) {
        delete static_cast<EventCondition *>(list->GetAt(from));
        list->RemoveAt(from);
    }
}

// Adds, updates or removes one action of the event. A child without AnimationId is not an action
// and changes nothing.
void CSS_Space::ReadAnimation(XmlReader &reader, SpaceEvent *event) {
    // Every attribute is read in the order the writer writes them, so that each look-up finds its
    // name next. The ones before AnimationId come before the action they belong to is known: their
    // texts (which stay while the document does) are kept and stored once it is.
    size_t methodLength = 0, styleLength = 0, aliasLength = 0;
    const wchar_t *method = reader.FindText(L"Method", &methodLength);
    const wchar_t *style = reader.FindText(L"TargetStyle", &styleLength);
    const wchar_t *targetId = reader.FindText(L"TargetId");
    const wchar_t *parentId = reader.FindText(L"ParentId");
    const wchar_t *alias = reader.FindText(L"Alias", &aliasLength);
    int animationId = 0;
    if (!ReadInt(reader, L"AnimationId", animationId))
        return;
    // Id 0 is looked up as -1 but stored as 0 below, so an action stored with 0 is not found again
    // by its Id: a further element with AnimationId 0 normally adds another action.
    const int key = animationId == 0 ? -1 : animationId;
    CSS_EventAnimation *a = nullptr;
    INT_PTR position = -1;
    for (INT_PTR i = 0; i < event->Animations.GetSize() && !a; ++i) {
        auto *candidate = static_cast<CSS_EventAnimation *>(event->Animations[i]);
        if (candidate->AnimationId == key) {
            a = candidate;
            position = i;
        }
    }
    // Without a TargetStyle nothing is added or updated. If Method is missing or empty as well,
    // the element is a removal of the action found; with a Method it is ignored.
    if (!style || styleLength == 0) {
        if (a && (!method || methodLength == 0)) {
            event->Animations.RemoveAt(position);
            delete a;
        }
        return;
    }
    if (!a) {
        a = new CSS_EventAnimation;
        // A new action aims at the event's own Id until a TargetId attribute replaces it below.
        a->TargetId = event->Id;
        event->Animations.Add(a);
    }
    // A null text means the attribute is absent and the stored value stays; a present but empty
    // Method or Alias clears it. The lengths are needed because the texts are taken straight from
    // the document.
    if (method)
        a->Method.assign(method, methodLength);
    a->TargetStyle = std::wstring(style, styleLength);
    if (targetId)
        a->TargetId = _wtoi(targetId);
    if (parentId)
        a->ParentId = _wtoi(parentId);
    if (alias)
        a->Alias.assign(alias, aliasLength);
    a->AnimationId = animationId;
    ReadString(reader, L"ParamType", a->ParamType);
    ReadString(reader, L"ParamSource", a->ParamSource);
    ReadString(reader, L"MainParam", a->MainParam);
    ReadString(reader, L"SubParam", a->SubParam);
    ReadString(reader, L"BoneAniParam", a->BoneAniParam);
    ReadString(reader, L"CharacterAniUrl", a->CharacterAniUrl);
    ReadString(reader, L"ObjectAniUrl", a->ObjectAniUrl);
    ReadFloat(reader, L"TransformX", a->TransformX);
    ReadFloat(reader, L"TransformY", a->TransformY);
    ReadFloat(reader, L"TransformZ", a->TransformZ);
    ReadInt(reader, L"AttrID", a->AttrID);
    ReadInt(reader, L"AttrValue", a->AttrValue);
    ReadString(reader, L"MediaUrl", a->MediaUrl);
    ReadString(reader, L"ParticleUrl", a->ParticleUrl);
    const bool texture = ReadString(reader, L"TextureUrl", a->TextureUrl);
    ReadInt(reader, L"VariableId", a->VariableId);
    ReadString(reader, L"TargetType", a->TargetType);
    ReadFlag(reader, L"SelectType", a->SelectType);
    ReadTruncated(reader, L"SkinLeft", a->SkinLeft);
    ReadTruncated(reader, L"SkinTop", a->SkinTop);
    ReadTruncated(reader, L"SkinRight", a->SkinRight);
    ReadTruncated(reader, L"SkinBottom", a->SkinBottom);
    ReadFloat(reader, L"SizeX", a->SizeX);
    ReadFloat(reader, L"SizeY", a->SizeY);
    ReadFloat(reader, L"SizeZ", a->SizeZ);
    ReadFloat(reader, L"RotateX", a->RotateX);
    ReadFloat(reader, L"RotateY", a->RotateY);
    ReadFloat(reader, L"RotateZ", a->RotateZ);

    // A TextureUrl replaces the action's earlier animation. The new data is handed to the action
    // only if at least one texture loaded; otherwise it is freed here.
    if (texture) {
        a->FreeTextureAnimationData();
        auto *data = new TextureAnimationData;
        if (LoadTextureAnimation(a->TextureUrl, data)) {
            if (event->Id == 0 && event->SourceId != 0)
                data->Shared = 1;
            a->TextureAnimation = data;
        } else {
            FreeTextureAnimation(data);
        }
    }

    if (reader.FindText(L"GetID")) {
        // The host's answer to a request for its current explorer node.
        const int chosen = IntOrZero(reader, L"GetID");
        // An answer below 1 raises no event, but it still ends the wait for the host at the end of
        // this block.
        if (chosen >= 1) {
            auto *raised = new FiredEvent;
            raised->ID = event->Id;
            raised->SubID = event->SubId;
            raised->SourceType = event->SourceStyle;
            // If the event's source and the action's target are the same kind of thing, the chosen
            // node also takes the source's place; otherwise the event keeps its own SourceId.
            raised->SourceID = event->SourceStyle.SameWord(a->TargetStyle) ? chosen : event->SourceId;
            raised->ParentId = event->ParentId;
            raised->EventFlag = event->Flag;
            raised->MainParam = event->MainParam;
            raised->SubParam = event->SubParam;
            raised->Animation = a->AnimationId;
            raised->TargetNode = chosen;
            raised->AloneAnimation = 1;
            raised->HasTransform = 1;
            EventTransform &t = raised->Transform;
            // X and Y are divided by the render scale, so TransformX 50 at an XScale of 2 gives
            // 25. A scale of zero would divide by zero, so the value then passes unchanged. Z is
            // not scaled.
            t.XPosition = Render.XScale != 0.0f ? a->TransformX / Render.XScale : a->TransformX;
            t.YPosition = Render.YScale != 0.0f ? a->TransformY / Render.YScale : a->TransformY;
            t.ZPosition = a->TransformZ;
            t.XSize = a->SizeX;
            t.YSize = a->SizeY;
            t.ZSize = a->SizeZ;
            t.XRotate = a->RotateX;
            t.YRotate = a->RotateY;
            t.ZRotate = a->RotateZ;
            t.XActorPos = Render.MapOffset.x;
            t.YActorPos = Render.MapOffset.y;
            t.ZActorPos = Render.MapOffset.z;
            EventManager.AddOutgoing(raised);
        }
        NodeRequestPending = false;
    }
}

// Fills data from an animation file, both for a new action and when OnResetDevice reads a known
// file again. Returns true only if at least one texture was made. If the file cannot be read or
// parsed, data is left as it was.
bool CSS_Space::LoadTextureAnimation(const std::wstring &path, TextureAnimationData *data) {
    // The file and the images it names are the style's: anything outside its folder is not read.
    std::string bytes;
    if (!data || path.empty() || StyleAlias.empty() || !IsStyleFile(path) ||
        !sc::ReadRegularFile(path, bytes))
        return false;
    // The file is UTF-16 (little-endian) text; an odd last byte is not part of any unit.
    std::u16string units(bytes.size() / 2, u'\0');
    // Each byte goes through unsigned char first, or a byte from 0x80 up could turn negative and
    // spill into the other half. Bytes 0xE9 0x00 give 0x00E9, and five bytes give two units.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    const size_t end = units.find(u'\0');
    if (end != std::u16string::npos)
        units.resize(end);
    if (!units.empty() && units[0] == 0xFEFF)
        units.erase(0, 1);

    // A reader of its own, since ReadAnimation calls this while its reader is still at a place in
    // the space's document.
    XmlReader reader;
    std::wstring message;
    if (!reader.Load(sc::Utf16ToWide(units), message) || !reader.HasDocument())
        return false;
    const XmlNodeList *roots = reader.SelectElements(L"TextureAnimation");
    if (roots && roots->Length() > 0) {
        reader.SyncCurrentNode();
        data->PositonX = FloatOrZero(reader, L"PositonX");
        data->PositonY = FloatOrZero(reader, L"PositonY");
        data->PositonZ = FloatOrZero(reader, L"PositonZ");
        // Size is written in hundredths: 150 becomes 1.5.
        data->Size = FloatOrZero(reader, L"Size") / 100.0f;
        data->Loop = reader.GetAttribute(L"Loop") == L"true" ? 1 : 0;
    }
    // Released only once the document has parsed, and before the first new texture is added, so
    // that a repeated load replaces the textures instead of appending to them.
    ReleaseAnimationTextures(data);
    WalkElements(reader, L"TextureItem", [&] {
        if (!reader.HasAttribute(L"FileUrl"))
            return;
        const std::wstring name = reader.GetAttribute(L"FileUrl");
        if (name.empty() || !sc::IsContainedRelativePath(name))
            return;
        const std::wstring file = L"Resource\\" + StyleAlias + L"\\" + name;
        IDirect3DTexture9 *texture = nullptr;
        // Without a device no texture is made and the load ends up returning false. An image that
        // fails is skipped, and the others are still used in file order.
        if (Render.Device && StaysInStyleFolder(file) &&
            SUCCEEDED(D3DXCreateTextureFromFileExW(
                Render.Device, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture)) &&
            texture)
            data->Textures.push_back(texture);
    });
    // The path is kept even when no texture was made, so that a later device reset can try the
    // same file again.
    data->FileName = path;
    return !data->Textures.empty();
}

namespace {

// The attribute values of the element at the reader's place, as the field reader asks for them.
struct DocumentValues {
    // A reference, not a copy: the values follow the reader as it moves, which is how
    // ForFirstChild lets the same calls read the child's attributes.
    XmlReader &reader;
    bool Has(const wchar_t *name) { return reader.HasAttribute(name); }
    int Int(const wchar_t *name) { return IntOrZero(reader, sc::XmlName(name, static_cast<size_t>(-1))); }
    float Real(const wchar_t *name) {
        return FloatOrZero(reader, sc::XmlName(name, static_cast<size_t>(-1)));
    }
    std::wstring Text(const wchar_t *name) { return reader.GetAttribute(name); }
    // Only the exact lower-case word counts; a missing attribute, "True" or "1" is false.
    bool IsTrue(const wchar_t *name) {
        size_t length = 0;
        const wchar_t *value = reader.FindText(sc::XmlName(name, static_cast<size_t>(-1)), &length);
        return value && std::wstring_view(value, length) == L"true";
    }
    // Returning false stops the walk after the first child; without children, read is not called.
    template <class F> void ForFirstChild(F read) {
        ForEachChild(reader, [&] {
            read();
            return false;
        });
    }
};

} // namespace

// The reader has to be synchronised to the selection before the fields are read, because
// DocumentValues takes attributes from the reader's current place. Without an Event element the
// event passed in is left untouched.
bool CSS_Space::ParseFireEvent(XmlReader &reader, FiredEvent &event) {
    const XmlNodeList *list = reader.SelectElements(L"Event");
    if (!list || list->Length() == 0)
        return false;
    reader.SyncCurrentNode();
    DocumentValues values{reader};
    return ReadFiredEventFields(values, event);
}

void CSS_Space::ReadFireEvent(XmlReader &reader) {
    FiredEvent event;
    if (!ParseFireEvent(reader, event) || event.SourceType.empty())
        return;
    // The event is a local of this method, so the pointer is good only during the call.
    EventManager.RaiseFromFireEvent(&event);
}

void CSS_Space::ReadFireEvent(const FireEventText &echo) {
    FiredEvent event;
    if (echo.Parse(event))
        RaiseEchoedEvent(event);
}

// Applies the same rule as the XML form above: an echo without a SourceType raises nothing.
void CSS_Space::RaiseEchoedEvent(const FiredEvent &event) {
    if (!event.SourceType.empty())
        EventManager.RaiseFromFireEvent(&event);
}
