// A main window built as the program builds it, over a recording engine, with message boxes
// and file dialogs answered by the test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "RecordingEngine.h"
#include "TestSupport.h"

using sc::vocab::ItemKind;

// Runs `act` on the next modal dialog once it is open.
inline void WhenModal(std::function<void(QWidget *)> act) {
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [act, timer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

class DialogFixture : public WorkFolderTest {
protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        SetEngineControlFactory([this] { return std::make_unique<RecordingEngine>(&engine_); });
        SetEditorMessageHook([this](const std::wstring &text, const std::wstring &, UINT) {
            messages_.push_back(text);
            return answer_;
        });
        SetEditorFileDialogHook(
            [this](bool open, const std::wstring &, const std::wstring &, const std::wstring &) {
                fileDialogs_.push_back(open ? L"open" : L"save");
                return chosenFile_;
            });
        dlg_ = std::make_unique<CRoomwrightDlg>();
        dlg_->OnCreate();
        dlg_->OnInitDialog();
        dlg_->StartupTimer()->stop();
        engine_.resets.clear();
        engine_.calls.clear();
    }
    void TearDown() override {
        dlg_.reset();
        SetEngineControlFactory(nullptr);
        SetEditorMessageHook(nullptr);
        SetEditorFileDialogHook(nullptr);
        WorkFolderTest::TearDown();
    }
    // Fires an event of the engine the way the control does: synchronously.
    void FireSpaceAction(const std::wstring &xml) { engine_.events->SpaceAction(xml); }
    // Fires the event and cancels every modal dialog it opens; the number of dialogs cancelled.
    int FireCancellingDialogs(const std::wstring &xml) {
        int cancelled = 0;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&cancelled] {
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ++cancelled;
                modal->reject();
            }
        });
        closer.start();
        FireSpaceAction(xml);
        closer.stop();
        return cancelled;
    }

    ItemRecord *AddSpaceItem(ItemKind category, int id, float x, float y, const wchar_t *species = L"") {
        auto made = std::make_unique<ItemRecord>();
        ItemRecord *item = made.get();
        item->Category = category;
        item->Id = id;
        item->Alias = L"Item" + std::to_wstring(id);
        item->Species = species;
        item->FileUrl = L"m.cha";
        item->XPosition = x;
        item->YPosition = y;
        item->ZPosition = 0.0f;
        return dlg_->AddSpaceItem(category, std::move(made));
    }

    RecordingEngine::Log engine_;
    std::vector<std::wstring> messages_;
    std::vector<std::wstring> fileDialogs_;
    std::wstring chosenFile_;
    int answer_ = rw::kIdOk;
    std::unique_ptr<CRoomwrightDlg> dlg_;
};
