// The action editor's commands and Animation parameters: choosing the target, the command, the
// data type, and every parameter control writing into the shown Animation.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "ActionEditing.h"
#include "CEffectDlg.h"
#include "CRoomwrightDlg.h"
#include "FormatText.h"
#include "ResourcePicker.h"

using namespace rw;

namespace {

bool OneOf(const std::wstring &value, std::initializer_list<const wchar_t *> names) {
    for (const wchar_t *n : names)
        if (value == n)
            return true;
    return false;
}

// Controls of styles static, list box and combo box take skin images.
bool TakesImages(const CtrlRecord *ctrl) {
    return ctrl && (ctrl->Type == 0 || ctrl->Type == 5 || ctrl->Type == 6);
}

} // namespace

void CEffectDlg::OnSelchangeType() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const int row = Row(1025);
    if (row < 0)
        return;
    a->TargetStyle = KindElement(row);
    OnSelchangeDataType();
    a->TargetId = a->ParentId = -1;
    if (ItemRecord *first = SpaceItemAt(row, 0))
        a->TargetId = first->Id;
    FillTargetLists(-1);
    StoreDataType();
}

void CEffectDlg::OnSelchangeAlias() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const int type = std::max(0, Row(1025));
    a->TargetStyle = a->TargetType = KindElement(type);
    const bool actorTarget = type >= 1 && type <= 3;
    if (actorTarget && a->ParamType != L"SpaceItem" && RowText(1251) != L"SpaceItem")
        return;
    if (working_->Flag == L"EVENT_COLLISION" || working_->Flag == L"EVENT_MAP_COLLISION") {
        // A collision event keeps the source item as its target.
        if (sourceIndex_ >= 0 && sourceKind_ == type) {
            const std::vector<ItemRecord *> items = SpaceItems(type);
            for (size_t i = 0; i < items.size(); ++i)
                if (sourceItem_ && items[i]->Id == sourceItem_->Id)
                    SetRow(1021, static_cast<int>(i));
        }
        return;
    }
    a->TargetId = a->ParentId = -1;
    if (ItemRecord *item = AliasRowItem()) {
        a->TargetId = item->Id;
        if (type == 4)
            a->ParentId = -1;
    }
    FillTargetLists(Row(1021));
    StoreDataType();
    FillAttrAliasList();
}

void CEffectDlg::OnSelchangeCtrlItem() {
    AnimationRecord *a = Animation();
    if (!a || Row(1025) != 4)
        return;
    ItemRecord *dialog = AliasRowItem();
    if (!dialog)
        return;
    const int row = Row(1024);
    CtrlRecord *ctrl = row >= 1 && row - 1 < dialog->Ctrls.GetSize() ? dialog->Ctrls[row - 1] : nullptr;
    if (!ctrl) {
        a->TargetId = dialog->Id;
        a->ParentId = -1;
        a->TargetStyle = L"Dialog";
    } else {
        a->TargetId = ctrl->Id;
        a->ParentId = dialog->Id;
        a->TargetStyle = L"Ctrl";
        if (!TakesImages(ctrl) && a->Method == L"SetImageInfo") {
            SetRow(1016, 0);
            a->Method = L"ShowCtrl";
        }
    }
    FillTargetLists(Row(1021));
}

// The control of the Animation's target, when it is a control.
static const CtrlRecord *TargetCtrl(const CRoomwrightDlg *owner, const AnimationRecord &a) {
    if (!owner || a.TargetStyle != L"Ctrl")
        return nullptr;
    if (const ItemRecord *dialog = FindItem(*owner->SpaceItemLists[4], a.ParentId))
        for (const CtrlRecord *c : dialog->Ctrls)
            if (c->Id == a.TargetId)
                return c;
    return nullptr;
}

void CEffectDlg::OnSelchangeCommand() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    std::wstring method = RowText(1016);
    // 1: the first Animation of an actor event acts on its source.
    if (actorEvent_ && IsFirstAnimation() &&
        OneOf(method, {L"LoadItem", L"DeleteItem", L"ActorLoad", L"ActorDelete"})) {
        SelectText(1016, L"LoadItemAnimation");
        method = RowText(1016);
    }
    // 2: one success-attribute command per Action.
    if (IsSuccessAttributeCommand(method))
        for (const AnimationRecord *other : working_->Animations)
            if (other != a && IsSuccessAttributeCommand(other->Method)) {
                SetRow(1016, 0);
                method = RowText(1016);
                break;
            }
    // 3: only the last Action's commands change, and LoadSpace ends a chain.
    const bool last = current_ == chain_.GetSize() - 1;
    if (!last || (method == L"LoadSpace" && loadSpace_)) {
        FillTargetLists(-1);
        return;
    }
    // 4: storing.
    if (!method.empty())
        a->Method = method;
    a->BoneListIndex = a->TransformListIndex = -1;
    a->CharacterAniUrl.clear();
    a->BoneAniAlias.clear();
    a->ObjectAniUrl.clear();
    a->TransformAniAlias.clear();
    if (a->Method == L"SetImageInfo" && a->TargetStyle == L"Ctrl" && !TakesImages(TargetCtrl(owner_, *a))) {
        SetRow(1016, 0);
        a->Method = L"ShowCtrl";
    }
    if (IsAttributeCommand(a->Method)) {
        SetText(1248, FormatText(L"%d", a->AttrValue));
        FillAttrAliasList();
    } else {
        SetText(1248, FormatText(L"%g", double(a->TransformX)));
    }
    // 5: the animation files of item commands.
    if (IsItemCommand(a->Method)) {
        const std::wstring bone = RowText(1028);
        const int boneRow = Row(1028);
        if (bone == L"NONE" || bone == L"SKIP") {
            a->CharacterAniUrl = bone;
        } else if (const OwnedList<LibraryEntry> *ani = Section(0);
                   ani && boneRow >= 0 && boneRow < ani->GetSize()) {
            a->BoneListIndex = boneRow;
            a->CharacterAniUrl = MeshPath(ani->GetAt(boneRow)->File);
            a->BoneAniAlias = ani->GetAt(boneRow)->Alias;
        }
        const int objRow = Row(1018);
        if (const OwnedList<LibraryEntry> *obj = Section(1);
            obj && RowText(1018) != L"NONE" && objRow >= 0 && objRow < obj->GetSize()) {
            a->TransformListIndex = objRow;
            a->ObjectAniUrl = MeshPath(obj->GetAt(objRow)->File);
            a->TransformAniAlias = obj->GetAt(objRow)->Alias;
        }
        if (a->Method == L"ActorLoad" || a->Method == L"ActorDelete") {
            a->TargetStyle = a->TargetType = L"Character";
            SetRow(1025, 1);
            SetRow(1247, 0);
            SetRow(1246, 0);
            OnSelchangeTypeCombo();
        }
    }
    // 6: the panel and what depends on the command.
    UpdateMainDataPanel();
    StoreDataType();
    FillVariableList();
    if (OneOf(a->Method, {L"LoadItem", L"DeleteItem", L"ActorDelete"}))
        OnSelchangeDataType();
    RefreshSuccessGroup();
    RecomputeLoadSpace();
}

void CEffectDlg::UpdateMainDataPanel() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const std::wstring &m = a->Method;
    const bool attribute = IsAttributeCommand(m);
    SetText(1279, attribute ? L"AttrAlias" : L"Main Data");
    Show(1280, attribute);
    Show(1248, attribute);
    Show(1276, attribute);
    Show(1203, !attribute);
    if (attribute)
        SetText(1276, L"AttrValue");
    Enable(1203, true);
    if (IsWalkOrJumpCommand(m) || IsTurnCommand(m)) {
        SetText(1279, IsTurnCommand(m) ? L"Angle" : L"Step");
        Enable(1203, !IsMouseMoveEvent(working_->Flag));
    }
    const int type = Row(1025);
    const bool bothLists = m == L"LoadItemAnimation" && type != 0 && type != 3;
    Enable(1028, bothLists);
    Enable(1018, bothLists);
    const bool loadSpace = m == L"LoadSpace", images = m == L"SetImageInfo";
    Enable(1205, loadSpace);
    for (int id : {1246, 1281, 1245, 1081, 1084})
        Enable(id, !loadSpace && !images);
    if (loadSpace || images)
        Enable(1203, false);
    Show(1205, !images);
    Show(1279, !images);
    if (images)
        Show(1203, false);
    for (int id : {1320, 1106, 1113, 1134, 1282, 1284, 1288, 1289})
        Show(id, images);
    SetText(1217, m == L"LoadIMovie" ? L"Movie" : L"Sound");
    if (m == L"LoadIMovie")
        for (int id : {1018, 1081, 1084})
            Enable(id, false);
    const bool caption = m == L"EditCaption" && working_->Flag == L"EVENT_SET_ATTR";
    Show(1281, caption);
    if (caption) {
        Show(1205, false);
        Show(1203, false);
    }
    Enable(1215, m == L"LoadItemAnimation");
    if (OneOf(a->TargetStyle, {L"Back", L"Character", L"NPC", L"Object"})) {
        Enable(1021, a->ParamType == L"SpaceItem");
        Enable(1024, a->ParamType == L"SpaceItem");
    }
    EnableByDataType();
    ApplyActorLock();
}

void CEffectDlg::EnableByDataType() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    Enable(1251, true);
    const std::wstring type = a->ParamSource;
    if (type == L"SpaceItem") {
        for (int id : {1247, 1246, 1245})
            Enable(id, false);
        const int row = Row(1025);
        Enable(1028, a->Method == L"LoadItemAnimation" && row != 0 && row != 3);
        Enable(1263, false);
    } else if (type == L"ExplorerItem") {
        for (int id : {1247, 1246, 1281, 1245})
            Enable(id, true);
        Enable(1028, false);
        Enable(1263, true);
    } else {
        for (int id : {1247, 1246, 1281, 1245, 1028, 1263})
            Enable(id, false);
    }
}

void CEffectDlg::ApplyActorLock() {
    if (!actorEvent_ || !sourceItem_)
        return;
    if (IsFirstAnimation()) {
        for (int id : {1025, 1021, 1024, 1283, 1251, 1247, 1246, 1300, 1301, 1305, 1304})
            Enable(id, false);
    } else {
        for (int id : {1025, 1021, 1251, 1247, 1246})
            Enable(id, true);
    }
}

void CEffectDlg::OnSelchangeDataType() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    std::wstring type = RowText(1251);
    if (OneOf(a->Method, {L"LoadItem", L"ActorLoad", L"DeleteItem", L"ActorDelete"}) &&
        type != L"ExplorerItem" && type != L"VariableData")
        type = L"ExplorerItem";
    if (IsAttributeCommand(a->Method) && type != L"SpaceItem" && type != L"ExplorerItem")
        type = L"ExplorerItem";
    if (a->TargetStyle == L"Back")
        type = L"SpaceItem";
    a->ParamType = a->ParamSource = type;
    SelectText(1251, type);
    StoreDataType();
    FillAttributeList();
    FillVariableList();
    if (IsFirstAnimation())
        RefreshConditionGroups();
    UpdateMainDataPanel();
    OnSelchangeTypeCombo();
    OnSelchangeAlias();
    OnSelchangeAttrAlias();
}

void CEffectDlg::StoreDataType() {
    AnimationRecord *a = Animation();
    if (!a || !working_)
        return;
    SetText(1316, FormatText(L"%g", double(working_->StartTime)));
    const std::wstring type = RowText(1251).empty() ? a->ParamSource : RowText(1251);
    const int target = Row(1025);
    const bool actorTarget = target >= 1 && target <= 3;
    if (type == L"SpaceItem") {
        a->ParamType = a->ParamSource = L"SpaceItem";
        a->SubParam.clear();
        if (ItemRecord *item = AliasRowItem())
            a->SubParam = item->Species;
        Enable(1021, target != 0);
        Enable(1024, target != 0);
    } else if (type == L"ExplorerItem") {
        a->ParamType = a->ParamSource = L"ExplorerItem";
        a->SubParam = RowText(1246);
        const int bone = Row(1245);
        if (const OwnedList<LibraryEntry> *ani = Section(0); ani && bone >= 0 && bone < ani->GetSize())
            a->BoneAniParam = ani->GetAt(bone)->File;
        Enable(1021, !actorTarget);
        Enable(1024, !actorTarget);
    } else if (type == L"ControllItem" || type == L"VariableData") {
        a->ParamType = a->ParamSource = type;
        a->SubParam.clear();
        Enable(1021, !actorTarget);
        Enable(1024, !actorTarget);
    }
    if (IsAttributeCommand(a->Method))
        a->AttrValue = static_cast<int>(TextToFloat(Text(1248)));
    else
        a->TransformX = TextToFloat(Text(1248));
    if (!a->SubParam.empty() && (a->Method == L"LoadItem" || a->Method == L"ActorLoad")) {
        if (a->ParamSource == L"SpaceItem") {
            if (ItemRecord *item = AliasRowItem())
                a->BoneAniParam = MeshPath(item->FileUrl);
        } else if (a->ParamSource == L"ExplorerItem" && Row(1247) <= 1) {
            if (RowText(1246) == L"All Species")
                a->BoneAniParam.clear();
            else if (ItemRecord *entry = ExplorerEntry(Row(1247) + 1, Row(1246)))
                a->BoneAniParam = MeshPath(entry->FileUrl);
        }
    }
    OnSelchangeBone();
}

void CEffectDlg::OnSelchangeTypeCombo() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    if (a->Method == L"ActorLoad" || a->Method == L"ActorDelete")
        SetRow(1247, 0);
    const int row = Row(1247);
    if (a->ParamType == L"ExplorerItem" && row >= 0 && row <= 2)
        a->TargetType = KindElement(row + 1);
    FillTargetLists(-1);
    FillAttributeList();
    UpdateMainDataPanel();
    RefreshSuccessGroup();
    EnableByDataType();
    FillAttrAliasList();
}

void CEffectDlg::OnSelchangeSpecies() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    if (RowText(1246) == L"All Species" && !AllowsAllSpecies(a->Method))
        SetRow(1246, 0);
    a->SubParam = RowText(1246);
    FillAttributeList();
    UpdateMainDataPanel();
    RefreshSuccessGroup();
    FillAttrAliasList();
}

void CEffectDlg::OnSelchangeBone() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    auto *combo = ControlAs<QComboBox>(1245);
    const std::wstring text = RowText(1245);
    if (a->Method == L"LoadItemAnimation" || a->Method == L"AddData") {
        const int row = Row(1245);
        if (text == L"NONE" || text == L"SKIP")
            a->BoneAniParam = text;
        else if (const OwnedList<LibraryEntry> *ani = Section(0); ani && row >= 0 && row < ani->GetSize())
            a->BoneAniParam = MeshPath(ani->GetAt(row)->File);
        return;
    }
    if (a->ParamSource == L"SpaceItem") {
        if (ItemRecord *item = AliasRowItem())
            a->BoneAniParam = MeshPath(item->FileUrl);
    } else if (a->ParamSource == L"ExplorerItem") {
        if (RowText(1246) == L"All Species")
            a->BoneAniParam = L"NONE";
        else if (ItemRecord *entry = ExplorerEntry(Row(1247) <= 1 ? Row(1247) + 1 : -1, Row(1246)))
            a->BoneAniParam = MeshPath(entry->FileUrl);
    }
    SetRow(1245, combo->count() >= 2 ? combo->count() - 2 : -1);
}

void CEffectDlg::OnSelchangeVariable() {
    AnimationRecord *a = Animation();
    if (!a || !owner_ || a->ParamSource != L"VariableData")
        return;
    const int row = Row(1283);
    const OwnedList<VariableRecord> &vars = owner_->VariableList;
    if (row < 0 || row >= vars.GetSize()) {
        a->VariableId = -1;
        return;
    }
    const VariableRecord &v = *vars[row];
    a->VariableId = v.Id;
    const int kind = v.TargetType == L"Character" ? 1 : v.TargetType == L"NPC" ? 2 : -1;
    if (kind > 0) {
        SetRow(1247, kind - 1);
        a->TargetType = v.TargetType;
        for (const ItemRecord *e : *owner_->ExplorerLists[kind])
            if (e->Alias == v.Species)
                a->BoneAniParam = MeshPath(e->FileUrl);
    }
}

void CEffectDlg::OnSelchangeParticle() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const int row = Row(1081);
    const OwnedList<LibraryEntry> *par = Section(2);
    a->ParticleUrl = par && row >= 0 && row < par->GetSize()
                         ? FormatText(L"Resource\\%s\\Particle\\%s", Sz(Style()), Sz(par->GetAt(row)->File))
                         : std::wstring();
}

void CEffectDlg::OnSelchangeTexture() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const int row = Row(1084);
    const OwnedList<LibraryEntry> *tex = Section(3);
    a->TextureUrl = tex && row >= 0 && row < tex->GetSize()
                        ? FormatText(L"Resource\\%s\\Texture\\%s", Sz(Style()), Sz(tex->GetAt(row)->File))
                        : std::wstring();
}

void CEffectDlg::OnSelchangeAttrAlias() {
    AnimationRecord *a = Animation();
    if (!a || !IsAttributeCommand(a->Method))
        return;
    const int row = Row(1280);
    if (row >= 0)
        a->MainParam = FormatText(L"%d", row + 1);
}

void CEffectDlg::OnSelchangeAttr() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    auto *combo = ControlAs<QComboBox>(1281);
    const int row = combo->currentIndex();
    if (row < 0)
        return;
    a->AttrID =
        row == combo->count() - 1 && combo->currentText() == QStringLiteral("[Item Alias]") ? -1 : row + 1;
}

void CEffectDlg::OnShortestItem() {
    if (AnimationRecord *a = Animation())
        a->SelectType = ControlAs<QCheckBox>(1263)->isChecked();
}

void CEffectDlg::OnChangeMainData() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    std::wstring text = Text(1203);
    if (IsWalkOrJumpCommand(a->Method) || IsTurnCommand(a->Method)) {
        // Steps and angles are never negative.
        const size_t before = text.size();
        std::erase(text, L'-');
        if (text.size() != before)
            SetText(1203, text);
    }
    a->MainParam = text;
}

void CEffectDlg::OnChangeTransformX() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const float value = TextToFloat(Text(1248));
    if (IsAttributeCommand(a->Method))
        a->AttrValue = static_cast<int>(value);
    else
        a->TransformX = value;
}

void CEffectDlg::OnChangeSkin(int side) {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const int ids[4] = {1320, 1106, 1113, 1134};
    int32_t *fields[4] = {&a->SkinLeft, &a->SkinTop, &a->SkinRight, &a->SkinBottom};
    if (side >= 0 && side < 4)
        *fields[side] = TextToInt(Text(ids[side]));
}

void CEffectDlg::OnBrowse() {
    AnimationRecord *a = Animation();
    if (!a || a->Method != L"LoadSpace")
        return;
    std::wstring chosen;
    if (PickResource(0, Style(), chosen)) {
        a->MainParam = chosen;
        SetText(1203, chosen);
    }
}

void CEffectDlg::OnSound() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const bool movie = Text(1217) == L"Movie";
    std::wstring chosen;
    if (!PickResource(movie ? 5 : 1, Style(), chosen))
        return;
    a->MediaUrl = chosen == L"NONE"
                      ? std::wstring()
                      : FormatText(movie ? L"Resource\\%s\\Movie\\%s" : L"Resource\\%s\\Wav\\%s", Sz(Style()),
                                   Sz(chosen));
    SetText(1204, a->MediaUrl);
}

void CEffectDlg::FillAttributeList() {
    AnimationRecord *a = Animation();
    const int kind = TypeComboKind();
    if (kind < 0) {
        Fill(1281, {L"NONE"});
        SetRow(1281, 0);
        return;
    }
    std::vector<std::wstring> rows;
    const int species = Row(1246);
    if (speciesSets_ && kind <= speciesSets_->GetSize()) {
        const OwnedList<SpeciesInfo> &defs = *speciesSets_->GetAt(kind - 1);
        if (species >= 0 && species < defs.GetSize())
            for (const SpeciesAttr *attr : defs[species]->Attrs)
                rows.push_back(attr->Alias);
    }
    rows.push_back(L"[Item Alias]");
    Fill(1281, rows);
    SetRow(1281, a && a->AttrID > 0 && a->AttrID - 1 < static_cast<int>(rows.size())
                     ? a->AttrID - 1
                     : static_cast<int>(rows.size()) - 1);
}

void CEffectDlg::FillAttrAliasList() {
    AnimationRecord *a = Animation();
    if (!a || !IsAttributeCommand(a->Method)) {
        Fill(1280, {L"NONE"});
        SetRow(1280, 0);
        return;
    }
    std::vector<std::wstring> rows;
    const int kind = KindFromElement(a->TargetStyle);
    if (a->TargetStyle == L"Back") {
        rows = AppAttributes(true);
    } else if (kind >= 1 && kind <= 3) {
        // The species of the chosen target: a space item's species, or the explorer entry.
        std::wstring species;
        if (a->ParamSource == L"SpaceItem") {
            if (ItemRecord *item = SpaceItemAt(Row(1025), Row(1021)))
                species = item->Species;
        } else if (ItemRecord *entry = ExplorerEntry(TypeComboKind(), Row(1246))) {
            species = entry->Alias;
        }
        rows = SpeciesAttributes(kind, species);
    }
    Fill(1280, rows);
    const int number = TextToInt(a->MainParam);
    if (number >= 1 && number <= static_cast<int>(rows.size())) {
        SetRow(1280, number - 1);
    } else {
        a->MainParam = L"1";
        SetRow(1280, 0);
    }
}
