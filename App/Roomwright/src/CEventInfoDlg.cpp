/*
 * Keeps a text log in two stages: new lines queue in pending_, and ShowPending moves them in one
 * batch to the list widget. Showing the window, reading the lines or asking for the width triggers
 * that move, as does a zero-delay timer while the window is visible. Closing only hides the
 * window, so the log survives.
 */
#include "CEventInfoDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace event_info_ids;

#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <utility>

#include <algorithm>

CEventInfoDlg::CEventInfoDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("EventInfomation"));
    SizeInUnits(this, 520, 300, false);
    const CtlSpec rows[] = {
        {IDC_EVENT_LINES, CtlKind::List, "", 8, 8, 504, 250},
        {IDC_EVENT_INFO_CLOSE, CtlKind::Button, "Close", 432, 266, 80, 24},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    list_ = qobject_cast<QListWidget *>(controls.at(IDC_EVENT_LINES));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *close = qobject_cast<QPushButton *>(controls.at(IDC_EVENT_INFO_CLOSE));
    LayOutWindow(this, LayoutUnits::DrawnPixels);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

bool CEventInfoDlg::Create(QWidget *owner) {
    // The flags are passed again because setParent without them would embed the dialog in its
    // owner as a plain child widget.
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

void CEventInfoDlg::AddLine(std::wstring text) {
    pending_.push_back(std::move(text));
    // A shown log follows the events as they come, once the raising call has returned.
    if (isVisible() && !showLater_) {
        // One timer serves a whole burst: ten lines added in one call queue one move.
        showLater_ = true;
        QTimer::singleShot(0, this, [this] {
            showLater_ = false;
            ShowPending();
        });
    }
}

void CEventInfoDlg::ShowPending() const {
    if (pending_.empty())
        return;
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(pending_.size()));
    for (const std::wstring &line : pending_)
        lines.append(QString::fromStdWString(line));
    pending_.clear();
    list_->addItems(lines);
}

void CEventInfoDlg::showEvent(QShowEvent *event) {
    ShowPending();
    QDialog::showEvent(event);
}

// Measures only items added since the last call: with measured_ at 5 and 7 items, just items 5 and
// 6.
int CEventInfoDlg::WidestWidth() const {
    // Lines are measured when the extent is asked for, not one by one as they come: a space's
    // start-up logs an event for every item it loads.
    ShowPending();
    const int count = list_->count();
    if (measured_ < count) {
        const QFontMetrics metrics{QFont()};
        for (; measured_ < count; ++measured_)
            widest_ = std::max(widest_, metrics.horizontalAdvance(list_->item(measured_)->text()));
    }
    return widest_;
}

void CEventInfoDlg::Clear() {
    pending_.clear();
    list_->clear();
    widest_ = 0;
    // Left at its old count, this would make WidestWidth skip that many new lines.
    measured_ = 0;
}

QStringList CEventInfoDlg::Lines() const {
    ShowPending();
    QStringList lines;
    for (int i = 0; i < list_->count(); ++i)
        lines << list_->item(i)->text();
    return lines;
}
