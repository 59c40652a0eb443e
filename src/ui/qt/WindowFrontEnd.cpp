// SPDX-License-Identifier: MIT
#include "ui/qt/WindowFrontEnd.h"

#include "text/qt/GbkText.h"
#include "ui/MainWindowLayout.h"
#include "ui/qt/LayoutToQt.h"
#include "ui/qt/MainWindow.h"

#include <QMessageBox>
#include <QThread>

#include <memory>

namespace torvash {

// The caller waits on m_done until the posted work reports done or detach() releases it;
// `fallback` is returned on a detach that comes first.
template <typename Result>
Result WindowFrontEnd::onWindowThread(Result fallback, const std::function<Result()>& work)
{
    {
        const std::scoped_lock guard(m_lock);
        if (m_detached)
            return fallback;
    }
    // On the window's own thread the work runs at once; posting it and waiting would block the
    // very loop that must run it.
    if (QThread::currentThread() == m_window.thread())
        return work();

    struct Call
    {
        bool done = false;
        Result result;
    };
    // Held by both sides, so a caller released by detach may return while the posted work still
    // has somewhere to put its result.
    auto call = std::make_shared<Call>(Call{false, fallback});
    // Posted with the window as context: should the window go first, the call is dropped with it.
    QMetaObject::invokeMethod(
        &m_window,
        [this, call, work] {
            {
                const std::scoped_lock guard(m_lock);
                // A detach between posting and running skips the work; the caller has already been
                // let go.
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
    // The predicate rides out spurious wake-ups; detach()'s notify_all wakes every caller waiting
    // here.
    m_done.wait(guard, [&] { return call->done || m_detached; });
    return call->done ? call->result : fallback;
}

void WindowFrontEnd::onWindowThread(const std::function<void()>& work)
{
    onWindowThread<bool>(false, [work] {
        work();
        return true;
    });
}

void WindowFrontEnd::detach()
{
    const std::scoped_lock guard(m_lock);
    m_detached = true;
    m_done.notify_all();
}

void WindowFrontEnd::followFields()
{
    // The window hands each changed text here with its field; the text is encoded before the lock
    // is taken, so the lock is held only for the store.
    m_window.followFieldTexts([this](InputField field, const QString& changed) {
        Text text = encodeGbkLossy(changed);
        const std::scoped_lock guard(m_lock);
        (field == InputField::Keyword ? m_keywordText : m_sellerText) = std::move(text);
    });
}

Text WindowFrontEnd::FieldText(InputField field)
{
    // Served from the copies followFields keeps, so no call reaches the window; empty once
    // detached.
    const std::scoped_lock guard(m_lock);
    if (m_detached)
        return {};
    return field == InputField::Keyword ? m_keywordText : m_sellerText;
}

void WindowFrontEnd::SetRunning(bool running)
{
    onWindowThread([this, running] { m_window.setRunning(running); });
}

void WindowFrontEnd::ClearResultRows()
{
    onWindowThread([this] { m_window.clearRows(); });
}

void WindowFrontEnd::AddResultRow(const ResultRow& row)
{
    AddResultRows(std::span(&row, 1));
}

void WindowFrontEnd::AddResultRows(std::span<const ResultRow> rows)
{
    // A copy: a caller released at detach no longer keeps its rows alive.
    onWindowThread(
        [this, copies = std::vector<ResultRow>(rows.begin(), rows.end())] { m_window.appendRows(copies); });
}

void WindowFrontEnd::ShowProgress(int32_t page)
{
    // The title is built on the calling thread; only setting it waits for the window.
    const QString title = shownText(progressTitle(page));
    onWindowThread([this, title] { m_window.setWindowTitle(title); });
}

void WindowFrontEnd::ShowMessage(TextView text)
{
    const QString message = decodeGbk(text);
    onWindowThread([message] {
        // No owner, and modal for the whole program, as the run's messages are.
        QMessageBox box(QMessageBox::NoIcon, shownText(kMessageCaption), message, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}

void WindowFrontEnd::RunEnded(const RunSummary&)
{
    // The end of a run puts back the bare title that the progress titles replaced.
    onWindowThread([this] { m_window.setWindowTitle(shownText(kWindowTitle)); });
}

} // namespace torvash
