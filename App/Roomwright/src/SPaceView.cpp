/*
 * Connects the engine control to the editor: messages go out through ResetView, and callbacks
 * bring back events and mouse input. An incoming event is first tried as a raised event by a quick
 * text read; otherwise an XmlReader loads it, OnFromSpaceEvent handles it, and LogSpaceEvent gets
 * what that did not take. Handing an event back can raise another inside the same call, so readers
 * are held by depth. Mouse moves step DragPhase from -1 (idle) through 0 (armed) to 1 (moving) and
 * edit the owner's panel texts. Create has to run before OnInitDialog, which needs the owner.
 */
#include "SPaceView.h"

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>
#include <cmath>
#include <cstdint>

#include "CRoomwrightDlg.h"
#include "FormatText.h"
#include "WinMessages.h"
#include "XmlReader.h"
#include "base/strings.h"
#include "vocab/ActionMethods.h"
#include "vocab/ItemKinds.h"
#include "xml/fireeventtext.h"

using rw::XmlReader;
using namespace std::string_view_literals;

namespace {

constexpr int kViewWidth = 798;
constexpr int kViewHeight = 530;
// The control fills the view's template, 531 x 326 dialog units, but is never larger than the
// largest space the editor sets: the engine starts at a size that the SpaceWidth and SpaceHeight
// edits show and send back, so a saved space opens again at the size it was saved with.
constexpr int kControlWidth = 796;
constexpr int kControlHeight = 530;

bool MethodIs(const std::wstring &method, std::uint32_t traits) {
    return sc::vocab::MethodHas(method, traits);
}

// A rotation wrapped once into 0 .. 360 (360 itself stays).
float WrapRotation(float r) {
    // One turn is added or taken, so -30 becomes 330 and 370 becomes 10.
    if (r < 0.0f)
        r += 360.0f;
    if (r > 360.0f)
        r -= 360.0f;
    return r;
}

} // namespace

SPaceView::SPaceView(QWidget *parent) : QWidget(parent), control_(this) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(220, 220, 220));
    setPalette(pal);
    control_.setObjectName(QString::number(kControlId));
    // With the present limits this gives 795 x 530: the width comes from kMaxSpaceWidth, the
    // height is the same in both.
    control_.setGeometry(0, 0, std::min(kControlWidth, kMaxSpaceWidth),
                         std::min(kControlHeight, kMaxSpaceHeight));
    // Key presses go to the control, not to this widget, so the filter is how eventFilter sees
    // them first.
    control_.installEventFilter(this);
    EngineEvents &events = control_.Events();
    events.SpaceAction = [this](const std::wstring &xml) { OnSpaceAction(xml); };
    events.MouseMove = [this](short x, short y) { OnMouseMove(x, y); };
    events.MouseUp = [this](short x, short y) { OnMouseUp(x, y); };
    events.MouseDown = [this](short x, short y) { OnMouseDown(x, y); };
    hide();
}

SPaceView::~SPaceView() {
    // WM_DESTROY: the engine's space goes with the view.
    if (!destroyed_) {
        destroyed_ = true;
        control_.DestroyView();
    }
    ClearList();
}

// A second call only changes the owner and parent, because an attached engine control is kept.
bool SPaceView::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    if (owner)
        setParent(owner->Client());
    // The template holds the engine control; it is created with the window.
    if (!control_.HasControl())
        control_.Attach(CreateEngineControl());
    return true;
}

BOOL SPaceView::OnInitDialog() {
    if (!owner_)
        return FALSE;
    setGeometry(0, 0, kViewWidth, kViewHeight);
    ReloadScript();
    // The size sent is read back from the control, so the engine and the widget start equal. With
    // the constructor's geometry the message says 795 by 530.
    const QRect r = control_.geometry();
    ResetView(FormatText(L"<SpaceInfo><Resource SpaceWidth='%d' SpaceHeight='%d'></Resource></SpaceInfo>",
                         r.width(), r.height()));
    control_.PostMessageToControl(rw::kWmShowWindow, 0, 0);
    return TRUE;
}

std::wstring SPaceView::ResetView(const std::wstring &xml) {
    // The control wants a place for a flag, but callers here judge by the returned text alone.
    int16_t flag = 0;
    return control_.ResetView(xml, &flag);
}

// ScriptText has to be set before this call. The space is cleared first so that the script does
// not add to the items of the old one.
void SPaceView::ReloadScript() {
    control_.ClearView();
    ResetView(L"<SpaceInfo>\n<Resource MapShade='true' />\n</SpaceInfo>");
    ResetView(ScriptText);
}

bool SPaceView::TakeScript(const std::wstring &script, std::wstring &answer) {
    // The old space has to be read before ClearView, as this copy is what a refusal is undone
    // with.
    const std::wstring before = control_.GetSpaceScript();
    control_.ClearView();
    ResetView(L"<SpaceInfo>\n<Resource MapShade='true' />\n</SpaceInfo>");
    answer = ResetView(script);
    // Only the too-large refusal is undone. With another answer the new script stays and true is
    // returned, so a caller who cares about other failures must look at the answer itself.
    if (!IsTooLargeAnswer(answer))
        return true;
    control_.ClearView();
    ResetView(L"<SpaceInfo>\n<Resource MapShade='true' />\n</SpaceInfo>");
    // If the engine gave no script before, the space is left cleared with just the MapShade
    // setting.
    if (!before.empty())
        ResetView(before);
    return false;
}

bool SPaceView::IsTooLargeAnswer(const std::wstring &answer) {
    // Searching backwards from position 0 can match only at the start, so an answer that merely
    // contains these words further on is not a refusal.
    return answer.rfind(L"SCRIPT TOO LARGE!", 0) == 0;
}

void SPaceView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    control_.PostMessageToControl(rw::kWmShowWindow, 1, 1);
}

void SPaceView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    control_.PostMessageToControl(rw::kWmShowWindow, 0, 1);
}

bool SPaceView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &control_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Esc never reaches the engine or closes anything.
        if (key->key() == Qt::Key_Escape)
            return true;
        // Delete removes the selected item while the space is not running; the key goes on
        // to the engine as well.
        if (key->key() == Qt::Key_Delete && owner_ && !owner_->IsRunMode())
            owner_->DeleteItem(true);
    }
    return QWidget::eventFilter(watched, event);
}

void SPaceView::ClearList() {
    candidates_.clear();
}

void SPaceView::OnSpaceAction(const std::wstring &xml) {
    if (!owner_)
        return;
    // A raised event comes in the one shape the engine writes, which is read from the text as
    // its document would read: it names no FromSpaceEvent, and its Event is the first.
    {
        sc::FireEventText echo;
        if (echo.Read(xml)) {
            sc::FireEventText::Values event(echo);
            // An event without an Animation is dropped here, neither handed back nor logged, which
            // is the same rule LogSpaceEvent follows.
            if (!event.Text(L"Animation").empty())
                HandBackEvent(event, xml);
            return;
        }
    }
    // The engine's echo of an event may raise the next one from inside this call: each depth
    // has its reader. One whose text was long (the item report of a large space) is not kept,
    // so that its room does not stay with the editor.
    constexpr size_t kKeptText = 4096;
    // Depth grows by one at a time, so one new slot is enough: the first event finds size 0 at
    // depth 0, and one nested in it finds size 1 at depth 1.
    if (eventDepth_ == eventReaders_.size())
        eventReaders_.push_back(nullptr);
    std::unique_ptr<XmlReader> &held = eventReaders_[eventDepth_];
    if (!held)
        held = std::make_unique<XmlReader>();
    // This reference stays good while nested events enlarge the vector, since only the unique_ptr
    // moves and the reader it owns stays where it is.
    XmlReader &reader = *held;
    // Lowers the depth on each way out, an exception included. Otherwise later events would start
    // at a deeper slot than they should. It still counts this call at the reset below, which is
    // why that uses eventDepth_ - 1.
    struct Depth {
        size_t &depth;
        ~Depth() { --depth; }
    } depth{++eventDepth_};
    std::wstring error;
    reader.Load(xml, error);
    if (!OnFromSpaceEvent(reader))
        LogSpaceEvent(reader, xml);
    // `held` may have moved with the vector while a nested event added a depth.
    if (xml.size() > kKeptText)
        eventReaders_[eventDepth_ - 1].reset();
}

// Handles what the engine reports or asks for. FALSE means nothing here recognised the event, and
// OnSpaceAction then offers it to LogSpaceEvent. An unknown EventTag alone gives FALSE, but an
// item position found further down turns it into TRUE.
BOOL SPaceView::OnFromSpaceEvent(XmlReader &reader) {
    if (!owner_)
        return FALSE;
    XmlReader::NodeList list = reader.SelectElements(L"FromSpaceEvent");
    if (!list || list->Length() == 0)
        return FALSE;
    BOOL result = FALSE;
    const std::wstring tag = reader.GetAttribute(L"EventTag");
    if (tag == L"ExitApplication") {
        if (owner_->IsRunMode())
            owner_->StopRunMode();
        return TRUE;
    }
    if (tag == L"OnClick") {
        result = TRUE;
        // A press leaves DragPhase at -1 and the first move arms it, so a click that arrives after
        // that belongs to a drag. It counts as handled but selects nothing.
        if (DragPhase != -1)
            return TRUE;
        NodeSelection selection;
        selection.EventTag = tag;
        selection.SourceType = reader.GetAttribute(L"SourceType");
        selection.ParentType = reader.GetAttribute(L"ParentType");
        selection.EventParam = reader.GetAttribute(L"EventParam");
        selection.SourceId = reader.GetInt(L"SourceId");
        selection.ParentId = reader.GetInt(L"ParentId");
        owner_->SelectClickedItem(selection);
    } else if (tag == L"OnCurrentNode") {
        result = TRUE;
        // The candidates belong to the latest request only, so a new request ends a drag in
        // progress and drops the old list before filling it.
        DragPhase = -1;
        ClearList();
        NodeSelection selection;
        selection.EventTag = tag;
        selection.EventId = reader.GetInt(L"EventId");
        selection.SubId = reader.GetInt(L"SubID");
        selection.AnimationId = reader.GetInt(L"AnimationId");
        selection.Method = reader.GetAttribute(L"Method");
        selection.TargetType = reader.GetAttribute(L"TagetType");
        selection.Species = reader.GetAttribute(L"Species");
        selection.Url = reader.GetAttribute(L"Url");
        // Walking the children moves the reader away from the request's own element, so its place
        // is kept and put back.
        const XmlReader::Cursor saved = reader.SaveCursor();
        if (reader.EnterChildren()) {
            do {
                auto *candidate = new NodeCandidate;
                candidate->Id = reader.GetInt(L"Id");
                candidate->Alias = reader.GetAttribute(L"Alias");
                candidates_.emplace_back(candidate);
            } while (reader.MoveNext());
        }
        reader.RestoreCursor(saved);
        const int count = std::ssize(candidates_);
        const bool placing = MethodIs(selection.Method, sc::vocab::kLoad | sc::vocab::kTransform);
        // One candidate for a method that needs no placement is answered at once; the author
        // chooses among several, places the target, or names a new item.
        const bool loading = MethodIs(selection.Method, sc::vocab::kLoad);
        // One candidate with a load or transform method goes to the owner's selection, while one
        // with another method is answered here. No candidate for a method that is not a load fits
        // neither branch, and nothing is sent.
        if (count == 1 && !placing)
            SendNodeSelection(selection, 0, candidates_[0]->Alias);
        else if ((count >= 1 && placing) || count >= 2 || (count == 0 && loading))
            owner_->RunNodeSelect(selection, candidates_);
    }
    // Item positions the engine reports after placing items on the ground.
    if (!owner_->IsRunMode()) {
        // Positions of all the actor kinds are gathered first and handed over in one call, which
        // is made even when the list is empty.
        std::vector<CRoomwrightDlg::ReportedPosition> reported;
        for (sc::vocab::ItemKind actor : sc::vocab::kActorKinds) {
            XmlReader::NodeList items = reader.SelectElements(sc::vocab::KindWord(actor));
            if (!items)
                continue;
            for (long i = 0; i < items->Length(); ++i) {
                const sc::XmlNode node = items->Item(i);
                const wchar_t *id = node.Attribute(L"Id");
                // Without an Id the position cannot be tied to an item, so the node is skipped and
                // does not count as handled.
                if (!id)
                    continue;
                result = TRUE;
                const auto value = [&node](const wchar_t *name) {
                    // Attribute gives null for a missing name, so empty text is put in its place
                    // before the conversion.
                    const wchar_t *text = node.Attribute(name);
                    return TextToFloat(text ? text : L"");
                };
                reported.push_back(
                    {actor, TextToInt(id), value(L"XPosition"), value(L"YPosition"), value(L"ZPosition")});
            }
        }
        owner_->StoreReportedPositions(reported);
    }
    return result;
}

void SPaceView::LogSpaceEvent(XmlReader &reader, const std::wstring &xml) {
    if (!owner_)
        return;
    // Moves the reader to the Event element, whose attributes are read from here on.
    reader.SelectElements(L"Event");
    if (reader.GetAttribute(L"Animation").empty())
        return;
    // Gives the reader the same AppendText that the quick read's values have, so one HandBackEvent
    // template serves both paths.
    struct Value {
        XmlReader &reader;
        void AppendText(const wchar_t *name, std::wstring &out) { out += reader.GetAttribute(name).c_str(); }
    };
    HandBackEvent(Value{reader}, xml);
}

// Needs owner_ to be set, which both callers have checked. The line is added after the hand-back,
// so if this event raises another during ResetView, the nested one is logged first. Reading
// `value` afterwards still works because nested events use readers of their own.
template <class Value> void SPaceView::HandBackEvent(Value value, const std::wstring &xml) {
    // The engine runs a raised event only when it comes back this way; this re-enters it.
    ResetView(xml);
    // "Event : [%s],  SubEvent : [%s],  Animation : [%s],  SourceType : [%s],  SourceSpecies :
    // [%s],  SourceAlias : [%s]", a missing species or alias as NONE.
    std::wstring line;
    line.reserve(160);
    const auto field = [&](std::wstring_view label, const wchar_t *name, bool none) {
        line += label;
        const size_t at = line.size();
        value.AppendText(name, line);
        // An unchanged length means the attribute added nothing, so a missing species is written
        // as SourceSpecies : [NONE].
        if (none && line.size() == at)
            line += L"NONE";
        line += L']';
    };
    field(L"Event : ["sv, L"EventFlag", false);
    field(L",  SubEvent : ["sv, L"SubID", false);
    field(L",  Animation : ["sv, L"Animation", false);
    field(L",  SourceType : ["sv, L"SourceType", false);
    field(L",  SourceSpecies : ["sv, L"SourceSpecies", true);
    field(L",  SourceAlias : ["sv, L"SourceAlias", true);
    owner_->EventInfo().AddLine(std::move(line));
}

// Answers the engine's request in one of three forms. A load creates a new item with a full
// placement, a method with an axis sends one triple for an existing item, and the rest send only
// the ids. `alias` is used just for a load and `index` just for the others.
void SPaceView::SendNodeSelection(const NodeSelection &selection, int index, const std::wstring &alias) {
    if (index < 0)
        index = 0;
    const std::wstring &target = selection.TargetType.Word();
    std::wstring xml;
    if (MethodIs(selection.Method, sc::vocab::kLoad)) {
        // The new item's number follows the last candidate: a last Id of 7 gives 8, and an empty
        // list gives 1. The last entry therefore has to hold the highest Id for the number to be
        // free.
        const int id = candidates_.empty() ? 1 : candidates_.back()->Id + 1;
        xml = L"<SpaceInfo>";
        xml += FormatText(
            L"<ResourceEvent><Event Id='%d' SubId='%d'><Animation AnimationId='%d' TargetStyle='%s' "
            L"TargetId='%d' GetID='%d' Alias='%s' TransformX='%f' TransformY='%f' TransformZ='%f' "
            L"SizeX='%f' SizeY='%f' SizeZ='%f' RotateX='%f' RotateY='%f' RotateZ='%f'></Animation>",
            selection.EventId, selection.SubId, selection.AnimationId, target.c_str(), id, id,
            EscapeXmlText(alias).c_str(), double(selection.Position[0]), double(selection.Position[1]),
            double(selection.Position[2]), double(selection.Size[0]), double(selection.Size[1]),
            double(selection.Size[2]), double(selection.Rotation[0]), double(selection.Rotation[1]),
            double(selection.Rotation[2]));
        xml += L"</Event></ResourceEvent></SpaceInfo>";
    } else {
        // The other methods act on an existing candidate, so with an empty list or an index past
        // its end no message goes out.
        if (index >= std::ssize(candidates_))
            return;
        const int id = candidates_[index]->Id;
        const float *triple = nullptr;
        // Whichever triple is chosen travels as TransformX, TransformY and TransformZ, so a
        // rotation of 0, 90, 0 is sent as TransformY 90.
        switch (sc::vocab::AxisOf(selection.Method)) {
        case sc::vocab::MethodAxis::Position:
            triple = selection.Position;
            break;
        case sc::vocab::MethodAxis::Rotation:
            triple = selection.Rotation;
            break;
        case sc::vocab::MethodAxis::Size:
            triple = selection.Size;
            break;
        case sc::vocab::MethodAxis::None:
            break;
        }
        if (triple) {
            xml = L"<SpaceInfo>";
            xml += FormatText(L"<Resource><%s Id='%d'></%s></Resource>", target.c_str(), id, target.c_str());
            xml += FormatText(L"<ResourceEvent><Event Id='%d' SubId='%d'><Animation AnimationId='%d' "
                              L"TargetStyle='%s' TargetId='%d' GetID='%d' TransformX='%f' TransformY='%f' "
                              L"TransformZ='%f'></Animation></Event></ResourceEvent></SpaceInfo>",
                              selection.EventId, selection.SubId, selection.AnimationId, target.c_str(), id,
                              id, double(triple[0]), double(triple[1]), double(triple[2]));
        } else {
            xml = L"<SpaceInfo><ResourceEvent>";
            xml +=
                FormatText(L"<Event Id='%d' SubId='%d'><Animation AnimationId='%d' TargetStyle='%s' "
                           L"TargetId='%d' GetID='%d'></Animation></Event></ResourceEvent></SpaceInfo>",
                           selection.EventId, selection.SubId, selection.AnimationId, target.c_str(), id, id);
        }
    }
    ResetView(xml);
}

// Measures against the view, not the control. Both have their origin at 0,0, so the control's
// coordinates can be tested directly. With a width of 798, x = 797 is inside and 798 is not.
bool SPaceView::InClient(int x, int y) const {
    return x >= 0 && y >= 0 && x < width() && y < height();
}

bool SPaceView::OnMouseDown(short x, short y) {
    if (!InClient(x, y))
        return false;
    MouseDown = true;
    // The press does not arm the drag itself; the first move in DragItem does, so a plain click
    // changes no item.
    DragPhase = -1;
    return true;
}

void SPaceView::OnMouseMove(short x, short y) {
    if (!MouseDown)
        return;
    // DragItem compares screen positions between calls and converts back to the control only for
    // its edge test.
    const QPoint screen = control_.mapToGlobal(QPoint(x, y));
    DragItem(screen.x(), screen.y());
}

void SPaceView::OnMouseUp(short, short) {
    if (!owner_)
        return;
    EndDrag();
}

// Needs an owner, which both callers check. The flags are cleared before the owner is called, so a
// mouse move arriving meanwhile edits nothing.
void SPaceView::EndDrag() {
    const bool wasDown = MouseDown;
    MouseDown = false;
    DragPhase = -1;
    // Counted before ApplyItemPanel so that a new undo entry shows. If 4 entries become 5, the
    // panel recorded the change and the pending move is dropped; if there are still 4, EndItemDrag
    // closes the drag.
    const int recorded = std::ssize(owner_->UndoStack());
    if (wasDown)
        owner_->ApplyItemPanel();
    // The panel's entry, when it recorded one, already holds the place from before the drag.
    if (std::ssize(owner_->UndoStack()) == recorded)
        owner_->EndItemDrag();
    else
        owner_->ClearPendingMove();
    owner_->EnableItemPanelForSelection();
    owner_->ShowItemPanel();
}

void SPaceView::DragItem(int sx, int sy) {
    if (!owner_)
        return;
    const QPoint client = control_.mapFromGlobal(QPoint(sx, sy));
    if (!InClient(client.x(), client.y())) {
        // Leaving the view ends the drag just as releasing the button would, since MouseDown is
        // then false and further moves are ignored until the next press.
        if (MouseDown)
            EndDrag();
        return;
    }
    const bool locked = owner_->IsItemMoveLocked();
    // The first move only notes the starting point. The test below then finds no distance and
    // returns, so editing begins with the second position.
    if (DragPhase == -1 && MouseDown && !locked) {
        DragPhase = 0;
        LastX = sx;
        LastY = sy;
    }
    if ((DragPhase != 0 && DragPhase != 1) || !MouseDown || (sx == LastX && sy == LastY))
        return;
    DragPhase = 1;
    // Returning before LastX and LastY are updated keeps the old reference point while the item is
    // locked.
    if (locked)
        return;
    const float dx = static_cast<float>(sx - LastX);
    const float dy = static_cast<float>(sy - LastY);
    CRoomwrightDlg::PanelTexts &t = owner_->Panel();
    // Brings what the edits show into the panel texts first, so the drag adds to the current
    // values and not to older ones.
    owner_->UpdateData(TRUE);
    const bool back = owner_->CurrentKind() == sc::vocab::ItemKind::Back;
    const bool axisXY = owner_->DragAxis() == 1;
    // The texts are the drag's only store between moves, so each step starts from the value as %g
    // printed it, with six significant digits.
    const auto set = [](std::wstring &text, float value) { text = FormatText(L"%g", double(value)); };
    switch (owner_->EditMode()) {
    case 0: { // Move
        set(t.PosX, TextToFloat(t.PosX) + dx);
        // Sideways movement always changes X; vertical movement goes to Y or, on the other axis
        // setting, to Zoom. A Back item takes it reversed: from 20, a dy of 4 gives 16, where
        // another kind gets 24.
        if (axisXY) {
            set(t.PosY, TextToFloat(t.PosY) + (back ? -dy : dy));
        } else {
            const float z = TextToFloat(t.Zoom) + (back ? -dy : dy);
            set(t.Zoom, z);
            // The sign choice follows the value, with zero counted as positive.
            owner_->SetZoomSelection(z >= 0.0f ? 1 : 0);
        }
        break;
    }
    // Vertical movement turns about X and sideways movement about Y or Z. A RotateX of 10 with a
    // dy of 15 gives -5, which wraps to 355.
    case 1: // Rotate
        set(t.RotateX, WrapRotation(TextToFloat(t.RotateX) - dy));
        if (axisXY)
            set(t.RotateY, WrapRotation(TextToFloat(t.RotateY) + (back ? dx : -dx)));
        else
            set(t.RotateZ, WrapRotation(TextToFloat(t.RotateZ) - dx));
        break;
    // Sizes stop at zero: a SizeX of 4 with a dx of -10 becomes 0, not -6.
    default: // Size
        set(t.SizeX, std::max(0.0f, TextToFloat(t.SizeX) + dx));
        if (axisXY)
            set(t.SizeY, std::max(0.0f, TextToFloat(t.SizeY) + dy));
        else
            set(t.SizeZ, std::max(0.0f, TextToFloat(t.SizeZ) + dy));
        break;
    }
    // Makes the next step measure only new movement; otherwise the distance so far would be added
    // again on each move.
    LastX = sx;
    LastY = sy;
    owner_->UpdateData(FALSE);
    owner_->ApplyItemAttributes(true);
}
