// SPDX-License-Identifier: MIT
#include "ui/qt/WindowControls.h"

#include "run/SearchRun.h"
#include "text/qt/GbkText.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/ResultTableModel.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTreeView>

#include <memory>

namespace torvash {

// Runs `work` on the window's thread and returns its result. The caller blocks on m_done until the
// posted work marks its Call done or detach() is called, and gets `fallback` when the detach comes
// first.
template <typename Result>
Result WindowControls::onWindowThread(Result fallback, const std::function<Result()>& work)
{
    {
        const std::scoped_lock guard(m_lock);
        if (m_detached)
            return fallback;
    }
    // Already on the window's thread: posting and then waiting here would deadlock, since the
    // queued call could only run after this one returns.
    if (QThread::currentThread() == m_window.thread())
        return work();

    struct Call
    {
        bool done = false;
        Result result;
    };
    // Shared by caller and posted work, so a caller released by detach can return while the work
    // still has a live place to write its result.
    auto call = std::make_shared<Call>(Call{false, fallback});
    // Posted with the window as context: should the window go first, the call is dropped with it.
    QMetaObject::invokeMethod(
        &m_window,
        [this, call, work] {
            {
                const std::scoped_lock guard(m_lock);
                // A detach may come between posting and running; the work is then skipped, and the
                // waiting caller has already been released.
                if (m_detached)
                    return;
            }
            Result result = work(); // without the lock: a message box runs its own event loop here
            const std::scoped_lock guard(m_lock);
            call->result = std::move(result);
            call->done = true;
            m_done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(m_lock);
    // The predicate also rides out spurious wake-ups; detach()'s notify_all releases every caller
    // waiting here.
    m_done.wait(guard, [&] { return call->done || m_detached; });
    return call->done ? call->result : fallback;
}

void WindowControls::onWindowThread(const std::function<void()>& work)
{
    onWindowThread<bool>(false, [work] {
        work();
        return true;
    });
}

void WindowControls::detach()
{
    const std::scoped_lock guard(m_lock);
    m_detached = true;
    m_done.notify_all();
}

void WindowControls::followFields()
{
    // `kept` is the member the field's text is copied into, so one lambda serves both fields.
    const auto follow = [this](QLineEdit* edit, Text WindowControls::*kept) {
        const auto keep = [this, edit, kept] {
            Text text = encodeGbkLossy(edit->text());
            const std::scoped_lock guard(m_lock);
            this->*kept = std::move(text);
        };
        // Seeds the copy with the field's current text, since the connection only catches later
        // changes; with the window as context the connection ends with it.
        keep();
        QObject::connect(edit, &QLineEdit::textChanged, &m_window, keep);
    };
    follow(m_window.m_keyword, &WindowControls::m_keywordText);
    follow(m_window.m_seller, &WindowControls::m_sellerText);
}

Text WindowControls::FieldText(InputField field)
{
    const std::scoped_lock guard(m_lock);
    if (m_detached)
        return {};
    return field == InputField::Keyword ? m_keywordText : m_sellerText;
}

void WindowControls::SetRunning(bool running)
{
    onWindowThread([this, running] { m_window.m_search->setEnabled(!running); });
}

void WindowControls::ClearResultRows()
{
    onWindowThread([this] { m_window.m_rows->clear(); });
}

void WindowControls::AddResultRow(const ResultRow& row)
{
    AddResultRows(std::span(&row, 1));
}

void WindowControls::AddResultRows(std::span<const ResultRow> rows)
{
    // A copy: a caller released at detach no longer keeps its rows alive.
    onWindowThread([this, copies = std::vector<ResultRow>(rows.begin(), rows.end())] {
        m_window.m_rows->appendRows(copies);
    });
}

void WindowControls::ShowProgress(int32_t page)
{
    onWindowThread([this, page] {
        // The caption is the title, a dash and page/kResultPages, so page 3 shows "— 3/" followed
        // by kResultPages.
        m_window.setWindowTitle(MainWindow::kTitle +
                                QString::fromUtf8(" — %1/%2").arg(page).arg(kResultPages));
    });
}

void WindowControls::ShowMessage(TextView text)
{
    // Decoded before posting, so the work owns its text and not a view that a caller released at
    // detach may no longer keep.
    const QString message = decodeGbk(text);
    onWindowThread([message] {
        // No owner, and modal for the whole program, as the run's messages are.
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8("信息："), message, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}

void WindowControls::RunEnded(const RunSummary&)
{
    onWindowThread([this] { m_window.setWindowTitle(MainWindow::kTitle); });
}

} // namespace torvash
