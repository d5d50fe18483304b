// The action dispatcher: which actions run, targets, conditions, the inline actions, LoadSpace,
// node requests, link requests and host answers that arrive while it runs.
#include "base_testing/scratch_folder.h"
#include "EventHost.h"

#include "base/strings.h"
#include "space/CSS_ObjectItem.h"
#include "space/SpaceVariable.h"
#include "win/host.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace eventtest {
namespace {

namespace fs = std::filesystem;

// Feeds event definitions to the space as XML, queues a matching event and then either hands the
// queued entry straight to DispatchAction or runs a whole Tick. Results are read from three
// places: the returned DispatchResult, the space's render flags, and the messages the test host
// recorded. The script has to be applied before the event is raised, because raising matches
// against the definitions present at that moment. A derived fixture adds a temporary current
// folder with a Lib folder, so that LoadSpace actions have script files to find. Several tests let
// the host answer from inside a send, so the space changes while the dispatcher is still running.
class DispatcherTest : public EventSpaceTest {
protected:
    // Queues one matched App event of definition `id` (SourceId 1, Flag ON_KEYDOWN) and returns it.
    RunningEvent *Raise(int id, int subId = 1, int animation = -1) {
        FiredEvent e;
        e.ID = id;
        e.SubID = subId;
        e.SourceType = L"App";
        e.SourceID = 1;
        e.EventFlag = L"ON_KEYDOWN";
        e.Animation = animation;
        e.SelfEvent = 1;
        Manager().RaiseFromFireEvent(&e);
        // The last entry of the queue is taken to be the new one. If nothing matched, the result
        // is null only when the queue was already empty; otherwise an older entry comes back, so
        // tests that raise twice rely on the second event matching.
        return Manager().ActiveEvents.IsEmpty() ? nullptr : Active(Manager().ActiveEvents.GetSize() - 1);
    }
    DispatchResult Run(RunningEvent *entry) { return space->DispatchAction(entry); }
    // The sub-event id is fixed at 1, so a chain of sub-events has to be written out by hand.
    // `extra` is glued on right after the closing quote of Flag and therefore needs a leading
    // space; `actions` becomes the element's content and may start with Condition elements.
    static std::wstring Event(int id, const std::wstring &actions, const std::wstring &extra = L"") {
        return L"<Event Id='" + std::to_wstring(id) +
               L"' SubId='1' SourceStyle='App' SourceId='1' "
               L"Flag='ON_KEYDOWN'" +
               extra + L">" + actions + L"</Event>";
    }
    // The strings go into the attributes unescaped, and `extra` needs its own leading space, as in
    // Event.
    static std::wstring Action(int number, const std::wstring &method, const std::wstring &extra = L"",
                               const std::wstring &target = L"App") {
        return L"<Animation AnimationId='" + std::to_wstring(number) + L"' TargetStyle='" + target +
               L"' Method='" + method + L"'" + extra + L"/>";
    }
};

TEST_F(DispatcherTest, EditModeRunsOnlyTheActionsNumberedMinusOne) {
    const std::wstring actions =
        Action(-1, L"ToggleMyself") + Action(1, L"ToggleLightMap") + Action(2, L"ShowFrameTime");
    Apply(L"", Event(1, actions));
    Run(Raise(1));
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_TRUE(space->Render.LightMap);
    EXPECT_FALSE(space->FrameTimeShown());

    SetPlayFlag(*space, true);
    // Play mode runs the whole list, the action numbered -1 included: Myself was 1 after the
    // edit-mode run and is toggled back to 0, while actions 2 and 3 of the list take effect for
    // the first time.
    Run(Raise(1));
    EXPECT_EQ(space->Render.Myself, 0);
    EXPECT_FALSE(space->Render.LightMap);
    EXPECT_TRUE(space->FrameTimeShown());
}

TEST_F(DispatcherTest, InlineActions) {
    SetPlayFlag(*space, true);
    // Each row gives the complete state expected after its one action, so a method that also
    // changed a neighbouring setting would fail. The columns an action does not touch repeat the
    // starting values set in the loop below.
    struct Case {
        const wchar_t *method;
        const wchar_t *param;
        int volume, myself, frameTime;
        bool lightMap, volumeLight, miniMe;
    } cases[] = {
        {L"SetSoundVolume", L"150", 100, 0, 0, true, false, true},
        {L"SetSoundVolume", L"-5", 0, 0, 0, true, false, true},
        {L"SetSoundVolume", L"40", 40, 0, 0, true, false, true},
        {L"SetSoundVolume", L"loud", 0, 0, 0, true, false, true},
        {L"ToggleMyself", L"", 100, 1, 0, true, false, true},
        {L"ShowFrameTime", L"", 100, 0, 1, true, false, true},
        {L"HideFrameTime", L"", 100, 0, 0, true, false, true},
        {L"SetLightMapOff", L"", 100, 0, 0, false, false, true},
        {L"ToggleLightMap", L"", 100, 0, 0, false, false, true},
        {L"SetVolumeLightOn", L"", 100, 0, 0, true, true, true},
        {L"ToggleVolumeLight", L"", 100, 0, 0, true, true, true},
        {L"HideMiniMe", L"", 100, 0, 0, true, false, false},
        {L"ToggleMiniMe", L"", 100, 0, 0, true, false, false},
        {L"NoSuchMethod", L"", 100, 0, 0, true, false, true},
    };
    // Both loops walk the table in the same order and count from 1, which ties row n to definition
    // n.
    int id = 1;
    std::wstring events;
    for (const Case &c : cases)
        events += Event(id++, Action(1, c.method, std::wstring(L" MainParam='") + c.param + L"'"));
    Apply(L"", events);
    id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << sc::WideToUtf8(c.method) << " " << sc::WideToUtf8(c.param));
        // The rows share one space, so every setting is put back before each action; otherwise the
        // toggles would depend on the rows before them.
        SetVolume(*space, 100);
        space->Render.Myself = 0;
        // Only the HideFrameTime row starts with the frame time shown. Started hidden, it would
        // pass even if the action did nothing.
        space->SetFrameTimeShown(c.method == std::wstring(L"HideFrameTime"));
        space->Render.LightMap = true;
        space->Render.VolumeLight = false;
        SetMiniMeShow(*space, true);
        DispatchResult d = Run(Raise(id++));
        EXPECT_EQ(space->SoundVolume(), c.volume);
        EXPECT_EQ(space->Render.Myself, c.myself);
        EXPECT_EQ(space->FrameTimeShown(), c.frameTime != 0);
        EXPECT_EQ(space->Render.LightMap, c.lightMap);
        EXPECT_EQ(space->Render.VolumeLight, c.volumeLight);
        EXPECT_EQ(space->MiniViewShown(), c.miniMe);
        // This holds for NoSuchMethod too: an unknown method changes nothing but still counts as
        // an action that was passed.
        EXPECT_TRUE(d.NextSub); // the last action was reached
        EXPECT_FALSE(d.Stop);
        Manager().ClearQueues();
    }
}

TEST_F(DispatcherTest, AFailedStartConditionSkipsOnlyItsOwnAction) {
    // The start conditions test the target's attribute 1 < 10; a Back target has 50.
    const std::wstring condition =
        L"<Condition Flag='1' Id='1' SourceFlag='NONE' TargetAttrID='1' TargetFlag='&lt;' TargetValue='10'/>";
    Apply(L"<Resource><Back Id='1' Alias='stage'/></Resource>",
          Event(1, condition + Action(1, L"ToggleMyself") + Action(2, L"ToggleLightMap", L"", L"Back") +
                       Action(3, L"ShowFrameTime")) +
              Event(2, condition + Action(1, L"ToggleMyself") + Action(2, L"ShowFrameTime", L"", L"Back")));
    SetPlayFlag(*space, true);
    // The Back item exists only once the script is applied, so its attribute is added here rather
    // than earlier. With value 50 the test 50 < 10 fails for actions aimed at Back.
    auto *back = static_cast<CSS_ObjectItem *>(space->BackItems[0]);
    back->Attributes.Add(new ItemAttribute{1, 50});
    // The App's conditions are tested for ON_START definitions.
    Definition(0)->Flag = Definition(1)->Flag = L"ON_START";

    // Raise cannot be used here, because it sends ON_KEYDOWN and both definitions now carry
    // ON_START.
    FiredEvent e;
    e.ID = 1;
    e.SubID = 1;
    e.SourceType = L"App";
    e.SourceID = 1;
    e.EventFlag = L"ON_START";
    Manager().RaiseFromFireEvent(&e);
    DispatchResult d = Run(Active(0));
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_TRUE(space->Render.LightMap); // skipped
    EXPECT_TRUE(space->FrameTimeShown());  // still ran
    EXPECT_TRUE(d.NextSub);
    EXPECT_TRUE(d.Continue);

    // When the last action fails, the next sub-event is still due.
    e.ID = 2;
    Manager().RaiseFromFireEvent(&e);
    // Action 3 of the first definition left the frame time shown. It is hidden again so that a
    // wrongly run second action would be noticed.
    space->SetFrameTimeShown(false);
    // DispatchAction on its own leaves a finished entry in the queue, so the first event is still
    // at index 0 and the new one stands at index 1.
    d = Run(Active(1));
    // Back from 1 to 0, which shows that the first action of definition 2 did run before the
    // second was skipped.
    EXPECT_EQ(space->Render.Myself, 0);
    EXPECT_FALSE(space->FrameTimeShown());
    EXPECT_TRUE(d.NextSub);
    // NextSub is the same as in the first run; Continue differs, because there the skipped action
    // was followed by one that ran and here it was the last.
    EXPECT_FALSE(d.Continue);
}

TEST_F(DispatcherTest, EmptyActionListsAndPositionsBeyondTheListRunNothing) {
    SetPlayFlag(*space, true);
    Apply(L"", Event(1, L"") + Event(2, Action(1, L"ToggleMyself")));
    // With no actions there is no last action to reach, so NextSub stays false, unlike a list that
    // was run to its end.
    DispatchResult d = Run(Raise(1));
    EXPECT_FALSE(d.NextSub);
    EXPECT_FALSE(d.Stop);
    RunningEvent *entry = Raise(2);
    // Definition 2 has a single action, so index 3 lies well past the end of its list.
    entry->AnimationIndex = 3;
    entry->AloneAnimation = -1;
    d = Run(entry);
    EXPECT_EQ(space->Render.Myself, 0);
    EXPECT_FALSE(d.NextSub);
    // The tick drops both entries and goes on.
    Tick();
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
}

TEST_F(DispatcherTest, DialogAndControlTargetsEndTheItemPart) {
    SetPlayFlag(*space, true);
    Apply(L"", Event(1, Action(1, L"ToggleMyself", L"", L"Dialog") + Action(2, L"ShowFrameTime")) +
                   Event(2, Action(1, L"ToggleLightMap", L"", L"Ctrl") + Action(2, L"ShowFrameTime")));
    // In both events the first action is aimed at a target the item part does not handle. That
    // action has no effect, and the ordinary App action after it is not run either, which differs
    // from a failed condition, where the list goes on.
    Run(Raise(1));
    Run(Raise(2));
    EXPECT_EQ(space->Render.Myself, 0);
    EXPECT_TRUE(space->Render.LightMap);
    EXPECT_FALSE(space->FrameTimeShown());
}

TEST_F(DispatcherTest, ExitApplicationStopsTheEvent) {
    SetPlayFlag(*space, true);
    Apply(L"", Event(1, Action(1, L"ExitApplication") + Action(2, L"ToggleMyself")));
    DispatchResult d = Run(Raise(1));
    // Stop ends the list at once: the ToggleMyself that follows is never reached, and the host
    // gets exactly one message.
    EXPECT_TRUE(d.Stop);
    EXPECT_EQ(space->Render.Myself, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // message and leaves the remaining attributes open.
    EXPECT_EQ(host.messages[0].rfind(L"<FromSpaceEvent EventTag='ExitApplication'", 0), 0u);
}

TEST_F(DispatcherTest, AHostTransformReplacesTheActionsTransform) {
    SetPlayFlag(*space, true);
    // Different scales for the two axes show which one is applied to which coordinate: X becomes 1
    // * 2 = 2 and Y becomes 2 * 4 = 8, while Z stays 3.
    space->Render.XScale = 2.0f;
    space->Render.YScale = 4.0f;
    Apply(L"", Event(1, Action(1, L"ToggleMyself", L" ParamSource='ExplorerItem'")));
    RunningEvent *entry = Raise(1);
    entry->TargetNode = 7;
    entry->HasTransform = 1;
    entry->Transform.XPosition = 1.0f;
    entry->Transform.YPosition = 2.0f;
    entry->Transform.ZPosition = 3.0f;
    entry->Transform.XSize = 50.0f;
    entry->Transform.ZRotate = 90.0f;
    Run(entry);
    // The transform is written into the action of the definition itself, not only into the running
    // entry, so it is read back from there and outlives the run.
    auto *a = static_cast<CSS_EventAnimation *>(Definition(0)->Animations[0]);
    EXPECT_EQ(a->TransformX, 2.0f);
    EXPECT_EQ(a->TransformY, 8.0f);
    EXPECT_EQ(a->TransformZ, 3.0f);
    // The width is taken over as 50 and not multiplied by the X scale, unlike the position.
    EXPECT_EQ(a->SizeX, 50.0f);
    EXPECT_EQ(a->SizeY, 100.0f);
    EXPECT_EQ(a->RotateZ, 90.0f);
}

TEST_F(DispatcherTest, OneActionToRunRequestsTheRestAsALink) {
    SetPlayFlag(*space, true);
    Apply(L"", Event(1,
                     Action(1, L"ToggleMyself") + Action(2, L"ToggleLightMap", L"", L"Back") +
                         Action(3, L"ShowFrameTime"),
                     L" LinkEvent='1'"));
    RunningEvent *entry = Raise(1);
    // An AloneAnimation of -1 limits the dispatch to one action. Action 1 runs, and the rest of
    // the list is only described in the result's Link.
    entry->AloneAnimation = -1;
    DispatchResult d = Run(entry);
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_TRUE(space->Render.LightMap);
    // The run ended before the last action, so no next sub-event is due; the link takes its place.
    EXPECT_FALSE(d.NextSub);
    // The link names where to go on: the same event and sub-event, action 2, and that action's
    // target kind. It points at no particular item, hence the null RenderItem.
    EXPECT_EQ(d.Link.EventId, 1);
    EXPECT_EQ(d.Link.SubId, 1);
    EXPECT_EQ(d.Link.Kind, L"Back");
    EXPECT_EQ(d.Link.AnimationId, 2);
    EXPECT_EQ(d.Link.RenderItem, nullptr);

    // Through the tick the self-linked definition continues with the rest, without the host.
    Manager().ClearQueues();
    // The first entry had to leave the queue, or the tick would run it as well. Myself is reset
    // because the direct run had already toggled it; LightMap still has its starting value, as
    // action 2 has not run so far.
    space->Render.Myself = 0;
    Raise(1)->AloneAnimation = -1;
    Tick();
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_FALSE(space->Render.LightMap);
    EXPECT_TRUE(space->FrameTimeShown());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DispatcherTest, ANodeRequestHandsTheEntryOverToTheHost) {
    SetPlayFlag(*space, true);
    Apply(L"<Resource><CharacterCluster><Character Id='2' Species='hero' Alias='Ann'/></CharacterCluster>"
          L"</Resource>",
          Event(1, Action(4, L"LoadItem",
                          L" ParamType='GetCurrentNode' SubParam='hero' ParamSource='ExplorerItem' "
                          L"TargetType='Character'",
                          L"Character") +
                       Action(5, L"ToggleMyself")));
    // The host answers the request inside the send with its node.
    host.answer = [&](const std::wstring &xml) {
        // The script is applied while DispatchAction is still waiting for its send to return, so
        // the answer arrives in the middle of the action that asked for it.
        if (xml.find(L"OnCurrentNode") != std::wstring::npos)
            Apply(L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1'><Animation AnimationId='4' "
                  L"TargetStyle='Character' GetID='2'/></Event></ResourceEvent></SpaceInfo>");
    };
    RunningEvent *entry = Raise(1);
    // No node is known yet, which is why the action has to ask the host for one.
    entry->TargetNode = -1;
    // The entry is removed from the queue during this call, so the pointer must not be used
    // afterwards; the checks below go through the queues instead.
    DispatchResult d = Run(entry);
    EXPECT_TRUE(d.Stop);
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty()); // the entry is gone
    // Action 5 is held back as well: it comes after the action that still waits for its node.
    EXPECT_EQ(space->Render.Myself, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind(L"<FromSpaceEvent EventTag='OnCurrentNode' EventId='1' SubID='1' "
                                     L"SourceId='1' AnimationId='4' Method='LoadItem' TagetType='Character' "
                                     L"Species='hero' Url=''><Species Id='2' Alias='Ann'/>",
                                     0),
              0u);
    // The answer queued a raised event that starts at the action and names the node.
    ASSERT_EQ(Manager().OutgoingEvents.GetSize(), 1);
    EXPECT_EQ(Outgoing(0)->Animation, 4);
    EXPECT_EQ(Outgoing(0)->TargetNode, 2);
    // The answer also closes the request, even though it came before the send returned.
    EXPECT_FALSE(space->IsNodeRequestPending());
}

TEST_F(DispatcherTest, AHostThatClearsTheSpaceInsideAReportLeavesNothingDangling) {
    SetPlayFlag(*space, true);
    Apply(L"", Event(1, Action(1, L"SetAttributeOnSucess") + Action(2, L"ToggleMyself")));
    // The first action sends a SpaceEventEnd report, and the host empties the space inside that
    // send. Definition, actions and queue entry disappear while the tick is still working on them,
    // so nothing held from before the send may be used after it.
    host.answer = [&](const std::wstring &xml) {
        if (xml.rfind(L"<SpaceEventEnd", 0) == 0)
            space->ClearSpace(true);
    };
    Raise(1);
    Tick();
    EXPECT_EQ(host.Starting(L"<SpaceEventEnd").size(), 1u);
    // The second action went away with its definition and must not run.
    EXPECT_EQ(space->Render.Myself, 0);
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
    EXPECT_TRUE(space->Events.IsEmpty());
}

TEST_F(DispatcherTest, ANestedTickInsideAReportDoesNotRunTheEntryAgain) {
    SetPlayFlag(*space, true);
    Apply(L"", Event(1, Action(1, L"SetAttributeOnSucess") + Action(2, L"ToggleMyself")));
    host.answer = [&](const std::wstring &xml) {
        // The entry is still being worked on when this inner frame looks at the queue, so the
        // inner tick has to leave it alone.
        if (xml.rfind(L"<SpaceEventEnd", 0) == 0)
            EchoHost::Frame(*space, 10.0f); // the host's ResetView runs a frame inside the send
    };
    Raise(1);
    Tick();
    EXPECT_EQ(host.Starting(L"<SpaceEventEnd").size(), 1u);
    // A toggle exposes a double run: running the second action twice would take Myself from 0 to 1
    // and back to 0.
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
}

TEST_F(DispatcherTest, ASubEventChainRunsThroughAnEchoingHost) {
    SetPlayFlag(*space, true);
    host.echo = true; // answers every FireEvent inside the send and runs the nested frame
    // Written out because Event always produces sub-event 1, and the chain needs a sub-event 2 of
    // the same id.
    Apply(L"", L"<Event Id='5' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>" +
                   Action(1, L"SetAttributeOnSucess") +
                   L"</Event>"
                   L"<Event Id='5' SubId='2' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>" +
                   Action(1, L"ToggleMyself") + Action(2, L"ShowFrameTime", L"", L"Back") + L"</Event>");
    RunningEvent *entry = Raise(5, 1);
    ASSERT_NE(entry, nullptr);
    Tick();
    // Sub-event 1 ran once; sub-event 2 went to the host and ran after its echo.
    EXPECT_EQ(host.Starting(L"<SpaceEventEnd EventID='5'").size(), 1u);
    // More than one FireEvent is allowed here; what counts is that the first asks for sub-event 2
    // and that none asks for a third.
    auto fired = host.Starting(L"<FireEvent>");
    ASSERT_GE(fired.size(), 1u);
    EXPECT_EQ(fired[0].rfind(L"<FireEvent><Event ID='5' SubID='2' SourceType='App' SourceID='1'", 0), 0u);
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_TRUE(space->FrameTimeShown());
    // The last sub-event has no successor: nothing further is raised by the chain.
    for (const std::wstring &f : fired)
        EXPECT_EQ(f.find(L"SubID='3'"), std::wstring::npos);
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
}

TEST_F(DispatcherTest, ALinkToAnotherDefinitionGoesThroughTheHost) {
    SetPlayFlag(*space, true);
    host.echo = true;
    Apply(L"", Event(1, Action(1, L"ToggleMyself") + Action(2, L"ShowFrameTime"), L" LinkEvent='2'") +
                   Event(2, Action(1, L"ExitApplication")));
    // Only the first action runs before the link is due. As LinkEvent names definition 2 and not
    // the event itself, the tick does not continue locally but sends a FireEvent.
    Raise(1)->AloneAnimation = -1;
    Tick();
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_FALSE(space->FrameTimeShown()); // the rest of definition 1 is not run: its link is
    auto fired = host.Starting(L"<FireEvent>");
    ASSERT_EQ(fired.size(), 1u);
    // The link goes out with SubID -1 instead of a certain sub-event. The echoed event still
    // reaches sub-event 1 of definition 2, as the ExitApplication message below shows.
    EXPECT_EQ(fired[0].rfind(L"<FireEvent><Event ID='2' SubID='-1' SourceType='App' SourceID='1'", 0), 0u);
    EXPECT_EQ(host.Starting(L"<FromSpaceEvent EventTag='ExitApplication'").size(), 1u);
}

// LoadSpace reads "Resource\<style>\Lib\<name>" below the current folder: each test runs in a
// private folder of its own.
class LoadSpaceTest : public DispatcherTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the space and the host exist for
        // as long as the test stays in the scratch folder.
        DispatcherTest::SetUp();
        dir = scratch.Enter("sc-ev-loadspace-");
        fs::create_directories(dir / "Resource" / "style" / "Lib");
    }
    void TearDown() override {
        scratch.Leave();
        DispatcherTest::TearDown();
    }
    // Writes a byte order mark followed by the UTF-16 units in the machine's own byte order, two
    // bytes each. The folder must already exist: a stream that fails to open is not reported, and
    // the test would then see a missing script.
    void WriteUtf16(const fs::path &path, const std::wstring &text) {
        std::u16string units = u"\xFEFF" + sc::WideToUtf16(text);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(units.data()),
                   static_cast<std::streamsize>(units.size() * 2));
    }
    // A space with style "style", one variable, and definition 1 whose action loads `name`.
    void Prepare(const std::wstring &name) {
        // Play mode is needed because the actions are numbered 1 and 2 and would not run in edit
        // mode.
        SetPlayFlag(*space, true);
        Apply(L"<SpaceInfo><Resource StyleAlias='style'><Back Id='1' Alias='old'/></Resource>"
              L"<ResourceEvent>" +
              Event(1, Action(1, L"LoadSpace", L" MainParam='" + name + L"'") + Action(2, L"ToggleMyself")) +
              L"</ResourceEvent><VariableCluster><Variable Id='3' "
              L"Alias='kept'/></VariableCluster></SpaceInfo>");
        // The style picks the folder that is searched. A failed ASSERT leaves only this helper,
        // and the calling test goes on.
        ASSERT_EQ(space->RenderStyle(), L"style");
    }

    sc::testing::ScratchFolder scratch;
    fs::path dir;
};

TEST_F(LoadSpaceTest, ReplacesTheSpaceFromTheLibFolder) {
    WriteUtf16(dir / "Resource" / "style" / "Lib" / "next.spa",
               L"<SpaceInfo><Resource StyleAlias='style'><Back Id='5' Alias='new'/></Resource></SpaceInfo>");
    Prepare(L"NEXT.spa"); // names resolve case-insensitively
    // The load clears the queue and the definitions, including the entry being dispatched. Reset
    // tells the caller that nothing it held from the old space is valid any more.
    DispatchResult d = Run(Raise(1));
    EXPECT_TRUE(d.Reset);
    ASSERT_EQ(host.messages.size(), 1u);
    // The replaced space is announced to the host once, with the id of the event that caused the
    // load.
    EXPECT_EQ(host.messages[0], L"<SpaceDump><DumpMap EventID='1'></DumpMap></SpaceDump>\r\n");
    ASSERT_EQ(space->BackItems.GetSize(), 1);
    EXPECT_EQ(static_cast<CSS_ObjectItem *>(space->BackItems[0])->Alias, L"new");
    EXPECT_TRUE(space->Events.IsEmpty());
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
    // The new space comes up in edit mode, although the old one was playing.
    EXPECT_FALSE(space->PlayMode);
    EXPECT_TRUE(space->Play.KeepVariables());
    EXPECT_NE(space->FindVariable(3), nullptr); // variables survive
    EXPECT_EQ(space->Render.Myself, 0);         // the old definition's next action is gone
}

TEST_F(LoadSpaceTest, ANameThatGivesNoScriptLeavesTheSpaceAsItIs) {
    fs::create_directories(dir / "Resource" / "style");
    // Both decoys really exist, so the names that climb out of Lib are refused for where they lead
    // and not because the file is missing. One step up from Lib is the style folder, three steps
    // up is the scratch folder.
    WriteUtf16(dir / "Resource" / "style" / "outside.spa", L"<SpaceInfo></SpaceInfo>");
    WriteUtf16(dir / "outside.spa", L"<SpaceInfo></SpaceInfo>");
    for (const wchar_t *name :
         {L"", L"missing.spa", L"..\\outside.spa", L"..\\..\\..\\outside.spa", L"/etc/hostname"}) {
        SCOPED_TRACE(sc::WideToUtf8(name));
        // Each name starts from an empty space, so the counts of one Back item and one event below
        // belong to this round alone.
        space->ClearSpace(true);
        host.messages.clear();
        Prepare(name);
        DispatchResult d = Run(Raise(1));
        EXPECT_FALSE(d.Reset);
        EXPECT_TRUE(host.messages.empty()); // no SpaceDump
        ASSERT_EQ(space->BackItems.GetSize(), 1);
        EXPECT_EQ(static_cast<CSS_ObjectItem *>(space->BackItems[0])->Alias, L"old");
        EXPECT_TRUE(space->PlayMode);
        EXPECT_EQ(space->Events.GetSize(), 1);
        EXPECT_EQ(space->Render.Myself, 1); // the next action still ran
        // Myself is toggled by the second action, so it goes back to 0 or the next round would end
        // at 0 instead of 1.
        space->Render.Myself = 0;
    }
}

// A Lib script that would make the space hold more items than it may is refused before anything
// of the space goes, and the refusal is told in a message box; one item fewer replaces the space.
TEST_F(LoadSpaceTest, AScriptTooLargeForTheSpaceLeavesTheSpaceAsItIs) {
    // The Back item counts too, so a script with n objects holds n + 1 items. That makes full.spa
    // 100000 + 1 = 100001 items, one over the limit, and fits.spa 99999 + 1 = 100000, exactly at
    // it.
    const auto script = [](int objects) {
        std::wstring body;
        for (int id = 1; id <= objects; ++id)
            body += L"<Object Id='" + std::to_wstring(id) + L"'/>";
        return L"<SpaceInfo><Resource StyleAlias='style'><Back Id='5' Alias='new'/>" + body +
               L"</Resource></SpaceInfo>";
    };
    const fs::path lib = dir / "Resource" / "style" / "Lib";
    WriteUtf16(lib / "full.spa", script(static_cast<int>(kMaxSpaceItems)));
    WriteUtf16(lib / "fits.spa", script(static_cast<int>(kMaxSpaceItems) - 1));
    struct Case {
        const wchar_t *name;
        bool replaced;
    };
    for (const Case &c : {Case{L"full.spa", false}, Case{L"fits.spa", true}}) {
        SCOPED_TRACE(sc::WideToUtf8(c.name));
        space->ClearSpace(true);
        host.messages.clear();
        // Discards boxes recorded earlier, so that those taken after the run belong to this case.
        sc::win::TakeMessageBoxes();
        Prepare(c.name);
        DispatchResult d = Run(Raise(1));
        const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
        EXPECT_EQ(d.Reset, c.replaced);
        ASSERT_EQ(space->BackItems.GetSize(), 1);
        EXPECT_EQ(static_cast<CSS_ObjectItem *>(space->BackItems[0])->Alias, c.replaced ? L"new" : L"old");
        // The space built by Prepare has no Object items, so a refused script must leave the count
        // at 0; any other number would mean it was partly loaded.
        EXPECT_EQ(space->ObjectItems.GetSize(), c.replaced ? static_cast<INT_PTR>(kMaxSpaceItems) - 1 : 0);
        EXPECT_EQ(space->PlayMode, !c.replaced);
        EXPECT_EQ(host.messages.size(), c.replaced ? 1u : 0u); // the SpaceDump of a replaced space
        if (c.replaced) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text,
                      L"The space script is not loaded: the space would hold more items than it "
                      L"may (100001 items, at most 100000).");
            EXPECT_EQ(space->Events.GetSize(), 1);
        }
    }
}

// A start-up LoadSpace of the space's own file starts the same load again with every load: one
// tick loads at most one space, whether the host hands the start event back at once or also runs
// a frame inside its answer.
TEST_F(LoadSpaceTest, ALoadSpaceEndsTheTickItRunsIn) {
    // The action is numbered -1 because a load leaves the space in edit mode, where only such
    // actions run. With another number the load would not start itself again.
    const std::wstring self =
        L"<SpaceInfo><Resource StyleAlias='style'><Back Id='1' Alias='self'/></Resource><ResourceEvent>"
        L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_START'>" +
        Action(-1, L"LoadSpace", L" MainParam='self.spa'") + L"</Event></ResourceEvent></SpaceInfo>";
    WriteUtf16(dir / "Resource" / "style" / "Lib" / "self.spa", self);
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "a frame nested in the answer" : "no nested frame");
        space->ClearSpace(true);
        host.echo = true;
        host.nestedFrame = nested;
        Apply(self);
        // Applying the script may already have caused one load through the echoing host, so the
        // ticks are counted from here and not from zero.
        const size_t before = host.Starting(L"<SpaceDump").size();
        EXPECT_LE(before, 1u);
        for (size_t tick = 1; tick <= 3; ++tick) {
            Tick();
            // Exactly one more SpaceDump per tick: the reload does go on from tick to tick, but
            // never twice within one.
            EXPECT_EQ(host.Starting(L"<SpaceDump").size(), before + tick);
        }
        ASSERT_EQ(space->BackItems.GetSize(), 1);
        EXPECT_EQ(static_cast<CSS_ObjectItem *>(space->BackItems[0])->Alias, L"self");
        host.messages.clear();
    }
    host.echo = false;
}

// A script of the Lib folder is read only when it is a regular file inside the style's folder,
// symbolic links followed; a FIFO is refused at once instead of waited on.
TEST_F(LoadSpaceTest, AScriptOutsideTheStyleFolderOrNoRegularFileIsNotRead) {
    const fs::path lib = dir / "Resource" / "style" / "Lib";
    fs::create_directories(dir / "elsewhere");
    WriteUtf16(
        dir / "elsewhere" / "next.spa",
        L"<SpaceInfo><Resource StyleAlias='style'><Back Id='5' Alias='outside'/></Resource></SpaceInfo>");
    WriteUtf16(
        lib / "inside.spa",
        L"<SpaceInfo><Resource StyleAlias='style'><Back Id='5' Alias='inside'/></Resource></SpaceInfo>");
    fs::create_symlink(dir / "elsewhere" / "next.spa", lib / "out.spa");
    // A relative link is resolved from the folder it lies in: three steps up from Lib is the
    // scratch folder, so this leads to elsewhere. The file name below it is ordinary and only the
    // folder on the way is a link.
    fs::create_symlink("../../../elsewhere", lib / "away");
    // This link stays within the style folder, which shows that links are judged by where they end
    // and not refused as such.
    fs::create_symlink("inside.spa", lib / "alias.spa");
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((lib / "pipe.spa").c_str(), 0600), 0);
    struct Case {
        const wchar_t *name;
        // The alias of the Back item after the run: "old" means the script was refused, "inside"
        // that it replaced the space.
        const wchar_t *back;
    } cases[] = {
        {L"out.spa", L"old"}, {L"away\\next.spa", L"old"}, {L"pipe.spa", L"old"}, {L"alias.spa", L"inside"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(sc::WideToUtf8(c.name));
        space->ClearSpace(true);
        Prepare(c.name);
        Run(Raise(1));
        ASSERT_EQ(space->BackItems.GetSize(), 1);
        EXPECT_EQ(static_cast<CSS_ObjectItem *>(space->BackItems[0])->Alias, c.back);
    }
}

TEST_F(LoadSpaceTest, AStyleAliasThatLeavesTheResourceFolderReadsNothing) {
    // A complete Lib folder with a loadable script sits beside Resource, so an alias that was
    // followed would find it and the Back item would change to "outside".
    fs::create_directories(dir / "elsewhere" / "Lib");
    WriteUtf16(dir / "elsewhere" / "Lib" / "next.spa",
               L"<SpaceInfo><Resource><Back Id='5' Alias='outside'/></Resource></SpaceInfo>");
    Prepare(L"next.spa");
    // The script's alias is refused and the style kept ...
    Apply(L"<SpaceInfo><Resource StyleAlias='..\\elsewhere'/></SpaceInfo>");
    EXPECT_EQ(space->RenderStyle(), L"style");
    // ... and an alias that got there by another way is not used to read a script either.
    for (const wchar_t *alias : {L"..\\elsewhere", L"../elsewhere", L"style/../../elsewhere"}) {
        SCOPED_TRACE(sc::WideToUtf8(alias));
        // Sets the alias directly, past the check that refused it in the script. The three
        // spellings cover a backslash, a slash, and a path that begins in the real style folder
        // and then climbs out: style/../../elsewhere leaves Resource and ends in elsewhere.
        SetStyleAlias(*space, alias);
        // The definition from Prepare is raised again each time without being applied anew,
        // because a refused load leaves the events in place.
        DispatchResult d = Run(Raise(1));
        EXPECT_FALSE(d.Reset);
        ASSERT_EQ(space->BackItems.GetSize(), 1);
        EXPECT_EQ(static_cast<CSS_ObjectItem *>(space->BackItems[0])->Alias, L"old");
    }
}

} // namespace
} // namespace eventtest
