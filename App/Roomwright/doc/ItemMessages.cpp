/*
 * Builds the XML messages that add, place, change and delete items, dialogs and controls, and
 * those that set options of the whole space. Each function only returns text; none sends anything
 * or changes a record. Kinds are first mapped to element and cluster names, then printed into
 * fixed formats with the texts escaped. Adding or placing an item joins two parts under one
 * SpaceInfo root: a Resource that describes the item and a start-up event that acts on it. Dialogs
 * and controls need the Resource part alone.
 */
#include "ItemMessages.h"

#include "FormatText.h"
#include "XmlReader.h"

namespace rw {

namespace {

// The position in this table is the control type, so the order must not change; CtrlStyleName
// checks the bound of 8.
const wchar_t *const kStyles[] = {L"static",   L"editbox", L"button",   L"radiobutton",
                                  L"checkbox", L"listbox", L"combobox", L"slider"};

// The one-shot start-up event that loads or places an item.
const wchar_t kEventHead[] =
    L"<ResourceEvent>\r\n<Event Id='0' Alias='LoadInitUser' SourceStyle='App' SourceId='-1'\r\n"
    L"Flag='ON_START' ParamType='APP_VARIABLE' Time='0' MatchEvent='-1' LinkEvent=''>\r\n";
// Closes the Event and ResourceEvent opened by kEventHead and also the SpaceInfo root. The text
// before kEventHead must therefore leave SpaceInfo open.
const wchar_t kLoadAction[] = L"<Animation Method='%s' TargetStyle='%s' TargetId='%d' Alias='%s' "
                              L"AnimationId='-1'>\r\n</Animation>\r\n</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>";
// Ends like kLoadAction, but carries the position in the Transform attributes.
const wchar_t kPlaceAction[] =
    L"<Animation Method='%s' TargetStyle='%s' TargetId='%d' Alias='%s' AnimationId='-1' TransformX='%f' "
    L"TransformY='%f' TransformZ='%f'>\r\n</Animation>\r\n</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>";

// The result must outlive any pointer Sz takes from it, so callers either keep it in a local or
// use it within one expression.
std::wstring Esc(const std::wstring &text) {
    return EscapeXmlText(text);
}

double D(float v) {
    return static_cast<double>(v);
}

const wchar_t *TrueFalse(bool on) {
    return on ? L"true" : L"false";
}

} // namespace

// The tag for a single item, dialog or control; null for other kinds. FormatText prints a null as
// "(null)", so callers must pass a kind that has an element.
const wchar_t *KindElement(ItemKind kind) {
    return IsItemCategory(kind) || kind == ItemKind::Ctrl ? sc::vocab::KindWord(kind) : nullptr;
}

// The tag that wraps actors of one kind; null for kinds that are not actors, which is why the Back
// and dialogs are written without a cluster.
const wchar_t *KindCluster(ItemKind kind) {
    return IsActorKind(kind) ? sc::vocab::ClusterElement(kind) : nullptr;
}

// Type 0 gives static and 7 gives slider; -1 or 8 gives null.
const wchar_t *CtrlStyleName(int type) {
    return type >= 0 && type < 8 ? kStyles[type] : nullptr;
}

// Narrower than KindElement: a control has an element name but is no item category, so Ctrl
// becomes None here.
ItemKind KindFromElement(ItemKind kind) {
    return IsItemCategory(kind) ? kind : ItemKind::None;
}

// Describes a species entry without placing it: Show and SpaceItem are false and no event follows.
// The kind must be an actor, since both the cluster and the element are printed. A style alias
// Modern and file chair.x give the path Resource\Modern\Mesh\chair.x.
std::wstring SpeciesEntryMessage(ItemKind kind, const ItemRecord &entry, const std::wstring &styleAlias) {
    const wchar_t *element = KindElement(kind);
    const wchar_t *cluster = KindCluster(kind);
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s>\r\n<%s Id='%d' Species='%s' Alias='%s' "
                      L"FileUrl='Resource\\%s\\Mesh\\%s' Show='false' SpaceItem='false'>\r\n</%s>\r\n</%s>\r\n"
                      L"</Resource>\r\n</SpaceInfo>",
                      cluster, element, entry.Id, Sz(Esc(entry.Species)), Sz(Esc(entry.Alias)),
                      Sz(Esc(styleAlias)), Sz(Esc(entry.FileUrl)), element, cluster);
}

// Id, species, alias and file come from source, while position, size and rotation come from
// record. For the Back, record is not used at all.
std::wstring AddItemMessage(ItemKind kind, const ItemRecord &source, const ItemRecord &record,
                            const std::wstring &styleAlias) {
    // Named locals keep the escaped texts alive for both the Resource part and the event after it.
    const std::wstring style = Esc(styleAlias), species = Esc(source.Species), alias = Esc(source.Alias),
                       file = Esc(source.FileUrl);
    // The Back has no cluster, its file lies under Map instead of Mesh, and its style alias also
    // goes on the Resource element.
    if (kind == ItemKind::Back)
        return FormatText(L"<SpaceInfo>\r\n<Resource StyleAlias='%s'>\r\n<%s Id='%d' Species='%s' Alias='%s' "
                          L"FileUrl='Resource\\%s\\Map\\%s'>\r\n</%s>\r\n</Resource>\r\n",
                          Sz(style), L"Back", source.Id, Sz(species), Sz(alias), Sz(style), Sz(file), L"Back") +
               kEventHead + FormatText(kLoadAction, L"LoadItem", L"Back", source.Id, Sz(alias));
    const wchar_t *element = KindElement(kind);
    const wchar_t *cluster = KindCluster(kind);
    // The Id and alias appear again in the LoadItem action, so the event targets the very item the
    // Resource part describes.
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s>\r\n<%s Id='%d' Species='%s' Alias='%s' "
                      L"FileUrl='Resource\\%s\\Mesh\\%s' XPosition='%f' YPosition='%f' ZPosition='%f' "
                      L"XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' YRotate='%f' ZRotate='%f'>\r\n</%s>\r\n"
                      L"</%s>\r\n</Resource>\r\n",
                      cluster, element, source.Id, Sz(species), Sz(alias), Sz(style), Sz(file),
                      D(record.XPosition), D(record.YPosition), D(record.ZPosition), D(record.XSize),
                      D(record.YSize), D(record.ZSize), D(record.XRotate), D(record.YRotate), D(record.ZRotate),
                      element, cluster) +
           kEventHead + FormatText(kLoadAction, L"LoadItem", element, source.Id, Sz(alias));
}

// Sends the dialog and its controls in one message. Controls are nested in the Dialog element,
// which ties them to it without a parent Id.
std::wstring AddDialogMessage(const ItemRecord &dialog) {
    std::wstring xml = FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d' Alias='%s' XPosition='%f' "
                                  L"YPosition='%f' XSize='%f' YSize='%f'>",
                                  L"Dialog", dialog.Id, Sz(Esc(dialog.Alias)), D(dialog.XPosition),
                                  D(dialog.YPosition), D(dialog.XSize), D(dialog.YSize));
    // Control places and sizes are integers and use '%d', unlike the dialog's own floats. Each
    // Type must be 0 to 7 for CtrlStyleName to give a name.
    for (const auto &c : dialog.Ctrls)
        xml += FormatText(L"<%s Id='%d' Style='%s' Alias='%s' XPosition='%d' YPosition='%d' XSize='%d' "
                          L"YSize='%d'></%s>",
                          L"Ctrl", c->Id, CtrlStyleName(c->Type), Sz(Esc(c->Alias)), c->XPosition, c->YPosition,
                          c->XSize, c->YSize, L"Ctrl");
    // Closes the Dialog element left open above; a dialog without controls goes straight from its
    // opening tag to here.
    xml += FormatText(L"</%s>\r\n</Resource>\r\n</SpaceInfo>\r\n", L"Dialog");
    return xml;
}

// The alias sent is the one passed in, not ctrl.Alias. The Dialog element carries only its Id, to
// say where the control belongs.
std::wstring AddCtrlMessage(int dialogId, const CtrlRecord &ctrl, const std::wstring &templateAlias) {
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d'><%s Id='%d' Style='%s' Alias='%s' "
                      L"XPosition='%d' YPosition='%d' XSize='%d' YSize='%d'></%s></%s></Resource>\r\n"
                      L"</SpaceInfo>",
                      L"Dialog", dialogId, L"Ctrl", ctrl.Id, CtrlStyleName(ctrl.Type), Sz(Esc(templateAlias)),
                      ctrl.XPosition, ctrl.YPosition, ctrl.XSize, ctrl.YSize, L"Ctrl", L"Dialog");
}

// Carries the style alias alone, with no Back element and no load event.
std::wstring BackStyleMessage(const std::wstring &styleAlias) {
    return FormatText(L"<SpaceInfo>\r\n<Resource StyleAlias='%s'>\r\n</Resource>\r\n</SpaceInfo>",
                      Sz(Esc(styleAlias)));
}

// Size and rotation travel in the Resource part, but the position travels only in the SetItemPos
// action, as TransformX, TransformY and TransformZ.
std::wstring PlaceItemMessage(ItemKind kind, const ItemRecord &item, const std::wstring &styleAlias) {
    const std::wstring style = Esc(styleAlias), alias = Esc(item.Alias), file = Esc(item.FileUrl);
    // The Back sends its rotation and no size, again with a Map path and no cluster.
    if (kind == ItemKind::Back)
        return FormatText(L"<SpaceInfo>\r\n<Resource StyleAlias='%s'>\r\n<%s Id='%d' Alias='%s' "
                          L"FileUrl='Resource\\%s\\Map\\%s' XRotate='%f' YRotate='%f' ZRotate='%f'>\r\n</%s>\r\n"
                          L"</Resource>\r\n",
                          Sz(style), L"Back", item.Id, Sz(alias), Sz(style), Sz(file), D(item.XRotate),
                          D(item.YRotate), D(item.ZRotate), L"Back") +
               kEventHead +
               FormatText(kPlaceAction, L"SetItemPos", L"Back", item.Id, Sz(alias), D(item.XPosition),
                          D(item.YPosition), D(item.ZPosition));
    const wchar_t *element = KindElement(kind);
    const wchar_t *cluster = KindCluster(kind);
    // The XML is the resource text, then kEventHead appended as it stands, then the action that
    // closes the root.
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s>\r\n<%s Id='%d' Alias='%s' "
                      L"FileUrl='Resource\\%s\\Mesh\\%s' XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' "
                      L"YRotate='%f' ZRotate='%f'>\r\n</%s>\r\n</%s>\r\n</Resource>\r\n",
                      cluster, element, item.Id, Sz(alias), Sz(style), Sz(file), D(item.XSize), D(item.YSize),
                      D(item.ZSize), D(item.XRotate), D(item.YRotate), D(item.ZRotate), element, cluster) +
           kEventHead +
           FormatText(kPlaceAction, L"SetItemPos", element, item.Id, Sz(alias), D(item.XPosition),
                      D(item.YPosition), D(item.ZPosition));
}

// Unlike an item, a dialog is placed by its attributes, with no event. Only X and Y are sent, and
// the alias is left out.
std::wstring PlaceDialogMessage(const ItemRecord &dialog) {
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d' XPosition='%f' YPosition='%f' XSize='%f' "
                      L"YSize='%f'></%s></Resource>\r\n</SpaceInfo>",
                      L"Dialog", dialog.Id, D(dialog.XPosition), D(dialog.YPosition), D(dialog.XSize),
                      D(dialog.YSize), L"Dialog");
}

// Moves a control and, if asked, resizes it. The size comes from the parameters, not from
// ctrl.XSize and ctrl.YSize, and is ignored when withSize is false.
std::wstring PlaceCtrlMessage(int dialogId, const CtrlRecord &ctrl, bool withSize, int xSize, int ySize) {
    const wchar_t *style = CtrlStyleName(ctrl.Type);
    if (withSize)
        return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d'><%s Id='%d' Style='%s' XPosition='%d' "
                          L"YPosition='%d' XSize='%d' YSize='%d'></%s></%s></Resource>\r\n</SpaceInfo>",
                          L"Dialog", dialogId, L"Ctrl", ctrl.Id, style, ctrl.XPosition, ctrl.YPosition, xSize,
                          ySize, L"Ctrl", L"Dialog");
    // Without a size the two size attributes are left out entirely instead of being sent as zeros.
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d'><%s Id='%d' Style='%s' XPosition='%d' "
                      L"YPosition='%d'></%s></%s></Resource>\r\n</SpaceInfo>",
                      L"Dialog", dialogId, L"Ctrl", ctrl.Id, style, ctrl.XPosition, ctrl.YPosition, L"Ctrl",
                      L"Dialog");
}

// Sends the alias, placement and visibility given by the caller, so values can be sent that no
// record holds. Position, Size and Rotation are each read as X, Y, Z from indexes 0 to 2.
std::wstring ItemAttributesMessage(ItemKind kind, int id, const std::wstring &alias, const Placement &p,
                                   bool show) {
    const wchar_t *element = KindElement(kind);
    const std::wstring a = Esc(alias);
    // These two kinds have no cluster element and give their place as XPosition, YPosition and
    // ZPosition.
    if (kind == ItemKind::Back || kind == ItemKind::Dialog)
        return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d' Alias='%s' XPosition='%f' YPosition='%f' "
                          L"ZPosition='%f' XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' YRotate='%f' "
                          L"ZRotate='%f' Show='%s'>\r\n</%s>\r\n</Resource>\r\n</SpaceInfo>\r\n",
                          element, id, Sz(a), D(p.Position[0]), D(p.Position[1]), D(p.Position[2]),
                          D(p.Size[0]), D(p.Size[1]), D(p.Size[2]), D(p.Rotation[0]), D(p.Rotation[1]),
                          D(p.Rotation[2]), TrueFalse(show), element);
    // Actors are wrapped in their cluster and give the place as OrgXPosition and so on, so the two
    // formats cannot be merged by swapping the tag alone.
    const wchar_t *cluster = KindCluster(kind);
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s>\r\n<%s Id='%d' Alias='%s' OrgXPosition='%f' "
                      L"OrgYPosition='%f' OrgZPosition='%f' XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' "
                      L"YRotate='%f' ZRotate='%f' Show='%s'>\r\n</%s>\r\n</%s>\r\n</Resource>\r\n</SpaceInfo>\r\n",
                      cluster, element, id, Sz(a), D(p.Position[0]), D(p.Position[1]), D(p.Position[2]),
                      D(p.Size[0]), D(p.Size[1]), D(p.Size[2]), D(p.Rotation[0]), D(p.Rotation[1]),
                      D(p.Rotation[2]), TrueFalse(show), element, cluster);
}

// Here the control's style is the element name itself: type 2 is sent as a button element, not as
// a Ctrl element with a Style attribute. Place and size are floats here, where the other control
// messages use integers.
std::wstring CtrlAttributesMessage(int dialogId, const CtrlRecord &ctrl, const std::wstring &alias, float x,
                                   float y, float xSize, float ySize, bool show) {
    const wchar_t *style = CtrlStyleName(ctrl.Type) ? CtrlStyleName(ctrl.Type) : L"";
    return FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d'>\r\n<%s Id='%d' Alias='%s' XPosition='%f' "
                      L"YPosition='%f' XSize='%f' YSize='%f' Show='%s'></%s></%s>\r\n</Resource>\r\n"
                      L"</SpaceInfo>\r\n",
                      L"Dialog", dialogId, style, ctrl.Id, Sz(Esc(alias)), D(x), D(y), D(xSize), D(ySize),
                      TrueFalse(show), style, L"Dialog");
}

// Deletion is an action of a start-up event, with the method picked by kind; every kind other than
// Dialog and Ctrl uses DeleteItem. dialogId matters only for a control.
std::wstring DeleteItemMessage(ItemKind kind, int id, int dialogId) {
    const wchar_t *method = kind == ItemKind::Dialog ? L"DeleteDialog"
                            : kind == ItemKind::Ctrl ? L"DeleteCtrl"
                                                     : L"DeleteItem";
    const bool ctrl = kind == ItemKind::Ctrl;
    // Deleting control 4 of dialog 2 gives the Event ParentId -1 and the Animation TargetId 4 with
    // ParentId 2. For an item or dialog the two ParentId values are 0 and -1.
    return FormatText(L"<SpaceInfo>\r\n<ResourceEvent>\r\n<Event Id='0' SourceStyle='App' Flag='ON_START' "
                      L"SourceId='%d' ParentId='%d'>\r\n<Animation Method='%s' TargetStyle='%s' TargetId='%d' "
                      L"ParentId='%d' AnimationId='-1'>\r\n</Animation>\r\n</Event>\r\n</ResourceEvent>\r\n"
                      L"</SpaceInfo>",
                      -1, ctrl ? -1 : 0, method, KindElement(kind), id, ctrl ? dialogId : -1);
}

// Has the shape of DeleteItemMessage for an item, with the species added as SubParam. The kind
// only chooses TargetStyle, and the method stays the same for all.
std::wstring SystemDeleteItemMessage(ItemKind kind, int id, const std::wstring &species) {
    return FormatText(L"<SpaceInfo>\r\n<ResourceEvent>\r\n<Event Id='0' SourceStyle='App' Flag='ON_START' "
                      L"SourceId='%d' ParentId='%d'>\r\n<Animation Method='%s' TargetStyle='%s' TargetId='%d' "
                      L"SubParam='%s' ParentId='%d' AnimationId='-1'>\r\n</Animation>\r\n</Event>\r\n"
                      L"</ResourceEvent>\r\n</SpaceInfo>",
                      -1, 0, L"SystemDeleteItem", KindElement(kind), id, Sz(Esc(species)), -1);
}

// The row indexes the table below: row 2 sends cartoon, and row 0 sends an empty value, which is
// still a message.
std::wstring RenderMethodMessage(int row) {
    const wchar_t *const methods[] = {L"", L"character", L"cartoon"};
    // A row outside the table, such as -1 for no selection, gives an empty string, so the caller
    // has nothing to send.
    if (row < 0 || row > 2)
        return std::wstring();
    return FormatText(L"<SpaceInfo><Resource RenderMethod='%s'></Resource></SpaceInfo>", methods[row]);
}

// Works like RenderMethodMessage with two rows; the bound in the check must grow with the table.
std::wstring ShadowMethodMessage(int row) {
    const wchar_t *const methods[] = {L"", L"general"};
    if (row < 0 || row > 1)
        return std::wstring();
    return FormatText(L"<SpaceInfo><Resource ShadowMethod='%s'></Resource></SpaceInfo>", methods[row]);
}

// The size is written as attributes of Resource itself, with no item inside; the numbers are not
// checked here.
std::wstring SpaceSizeMessage(int width, int height) {
    return FormatText(L"<SpaceInfo>\r\n<Resource SpaceWidth='%d' SpaceHeight='%d'>\r\n</Resource>\r\n</SpaceInfo>",
                      width, height);
}

// All three axes are sent together, so a caller changing one must pass the current values of the
// others.
std::wstring SpaceScrollMessage(int x, int y, int z) {
    return FormatText(
        L"<SpaceInfo><Resource SpaceScrollX='%d' SpaceScrollY='%d' SpaceScrollZ='%d'></Resource></SpaceInfo>", x,
        y, z);
}

// MiniMeInfo sits directly under SpaceInfo, not inside a Resource. Place and size are sent even
// when Show is false.
std::wstring MiniMeMessage(const MiniMeSettings &s) {
    return FormatText(L"<SpaceInfo><MiniMeInfo Show='%s' XPosition='%f' YPosition='%f' ZPosition='%f' "
                      L"XSize='%f' YSize='%f' ZSize='%f'></MiniMeInfo></SpaceInfo>",
                      TrueFalse(s.Show), D(s.XPosition), D(s.YPosition), D(s.ZPosition), D(s.XSize), D(s.YSize),
                      D(s.ZSize));
}

// Unlike MiniMeInfo, the FullScreen element is nested in a Resource, and its numbers are integers.
std::wstring FullScreenMessage(const FullScreenSettings &s) {
    return FormatText(L"<SpaceInfo><Resource><FullScreen XSize='%d' YSize='%d' ColorBit='%d'>\r\n</FullScreen>"
                      L"</Resource></SpaceInfo>\r\n",
                      s.Width, s.Height, s.ColorBit);
}

} // namespace rw
