/*
 * Checks both directions of input-method traffic between the Qt view and its engine: composition
 * events sent to the view must come out as recorded steps, and queries on the view must be
 * answered from what the engine reports. The view owns the engine, so the test keeps a raw pointer
 * to change its answers midway. The log and the step list are declared before the view and so
 * outlive the engine that writes to them. sendEvent delivers before it returns, so the steps can
 * be read straight after it.
 */
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <gtest/gtest.h>

#include "CStagecasterctrl1.h"
#include "RecordingEngine.h"
#include "TestSupport.h"

namespace {

// Records the composition steps the view passes on and answers the input-method queries.
class ComposingEngine : public RecordingEngine {
public:
    struct Step {
        Composition kind;
        std::wstring text;
        int cursor;
    };
    ComposingEngine(Log *log, std::vector<Step> *steps) : RecordingEngine(log), steps_(steps) {}
    void Compose(Composition step, const std::wstring &text, int cursor) override {
        steps_->push_back({step, text, cursor});
    }
    bool InputMethodActive() const override { return active; }
    // A RECT's right and bottom edges are exclusive, so this caret is 41 - 40 = 1 wide and 46 - 30
    // = 16 high, the QRect(40, 30, 1, 16) the query must give.
    RECT InputCaret() const override { return RECT{40, 30, 41, 46}; }
    bool active = false;

private:
    std::vector<Step> *steps_;
};

TEST(ViewInputMethod, CompositionsReachTheEngineAndQueriesFollowItsEditBox) {
    EnsureApp();
    RecordingEngine::Log log;
    std::vector<ComposingEngine::Step> steps;
    auto engine = std::make_unique<ComposingEngine>(&log, &steps);
    ComposingEngine *backend = engine.get();
    CStagecasterctrl1 view;
    view.Attach(std::move(engine));
    EXPECT_TRUE(view.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(view.inputMethodQuery(Qt::ImEnabled).toBool()) << "no input-method edit box focused";
    backend->active = true;
    EXPECT_TRUE(view.inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_EQ(view.inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(40, 30, 1, 16));

    QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::Cursor, 1, 1}};
    QInputMethodEvent preedit(QString::fromStdWString(L"\u306B\u307B"), attrs);
    QCoreApplication::sendEvent(&view, &preedit);
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QString::fromStdWString(L"\u65E5\u672C"));
    QCoreApplication::sendEvent(&view, &commit);
    // Two events make three steps: the preedit gives Update, and the commit event, whose own
    // preedit is empty, gives Commit and then End.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, EngineBackend::Composition::Update);
    EXPECT_EQ(steps[0].text, L"\u306B\u307B");
    EXPECT_EQ(steps[0].cursor, 1);
    EXPECT_EQ(steps[1].kind, EngineBackend::Composition::Commit);
    EXPECT_EQ(steps[1].text, L"\u65E5\u672C");
    EXPECT_EQ(steps[2].kind, EngineBackend::Composition::End);
    // A preedit cleared without a commit ends the composition (cancelled by the user).
    steps.clear();
    QInputMethodEvent again(QString::fromStdWString(L"\u3042"), {});
    QCoreApplication::sendEvent(&view, &again);
    QInputMethodEvent cleared(QString(), {});
    QCoreApplication::sendEvent(&view, &cleared);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].kind, EngineBackend::Composition::End);
}

} // namespace
