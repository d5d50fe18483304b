// The child window that shows the live engine inside the main dialog: it gives the engine
// its first messages, receives the engine's events, echoes raised events back, logs them,
// answers target requests and turns mouse drags into item edits.
#pragma once

#include <QWidget>
#include <string>

#include "CStagecasterctrl1.h"
#include "ControlIds.h"
#include "NodeSelection.h"
#include "RecordList.h"
#include "XmlReader.h"

class CRoomwrightDlg;

class SPaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = rw::IDC_SPACE_CONTROL;
    // The largest space the editor sets (the SpaceWidth and SpaceHeight edits are clamped to it).
    static constexpr int kMaxSpaceWidth = 795;
    static constexpr int kMaxSpaceHeight = 530;

    explicit SPaceView(QWidget *parent = nullptr);
    ~SPaceView() override;

    // Stores the owner and creates the window as its child.
    bool Create(CRoomwrightDlg *owner);
    // The engine's first messages; FALSE without an owner.
    BOOL OnInitDialog();

    // Sends one message; returns the engine's answer ("SUCCESS!" for a text it could read).
    std::wstring ResetView(const std::wstring &xml);
    void ReloadScript();
    // The engine's space replaced by a whole script, as ReloadScript does. When the engine
    // refuses the script as too large for it, the space it held before is given back and false
    // is returned with the engine's answer.
    bool TakeScript(const std::wstring &script, std::wstring &answer);
    // Whether an engine answer refuses a text as too large for the engine.
    static bool IsTooLargeAnswer(const std::wstring &answer);
    void SendNodeSelection(const NodeSelection &selection, int index, const std::wstring &alias);
    void ClearList();

    // Engine events.
    // An event's text is read once, and both handlers read that reading.
    void OnSpaceAction(const std::wstring &xml);
    BOOL OnFromSpaceEvent(rw::XmlReader &reader);
    void LogSpaceEvent(rw::XmlReader &reader, const std::wstring &xml);
    // Hands a raised event back (its Event's Animation, from `value`, not empty) and logs it;
    // value(name) is the Event's attribute, empty when absent.
    template <class Value> void HandBackEvent(Value value, const std::wstring &xml);
    bool OnMouseDown(short x, short y);
    void OnMouseMove(short x, short y);
    void OnMouseUp(short x, short y);
    void DragItem(int sx, int sy);

    CStagecasterctrl1 &Control() { return control_; }
    const std::vector<std::unique_ptr<NodeCandidate>> &Candidates() const { return candidates_; }

    std::wstring ScriptText;
    bool MouseDown = false;
    int DragPhase = -1;
    int LastX = 0;
    int LastY = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // End of a drag, as a button-up ends it.
    void EndDrag();
    bool InClient(int x, int y) const;

    CRoomwrightDlg *owner_ = nullptr;
    CStagecasterctrl1 control_;
    std::vector<std::unique_ptr<NodeCandidate>> candidates_;
    // The readers of the event texts, one for each depth of events raised from inside an
    // event's echo: a space's start-up sends an event for every item it loads, and a reader
    // read again keeps the room of its last text instead of making it anew each time.
    std::vector<std::unique_ptr<rw::XmlReader>> eventReaders_;
    size_t eventDepth_ = 0;
    bool destroyed_ = false;
};
