// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunFrontEnd.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace torvash {

class MainWindow;

/**
 * The run's front end on the window: the fields, the button, the result list, the caption's progress
 * and the run's messages. A call from the user-interface thread runs at once; a call from another
 * thread is posted to the user-interface thread, where it runs in its turn (also while a menu or a
 * message box is open there), and the caller waits for it. Once detached, when the window begins to
 * close, every call returns at once with an empty result and the callers still waiting are released,
 * so that a run on its way out never waits on a window that is gone.
 */
class WindowFrontEnd final : public RunFrontEnd
{
public:
    explicit WindowFrontEnd(MainWindow& window) : m_window(window) {}

    Text FieldText(InputField field) override;
    void SetRunning(bool running) override;
    void ClearResultRows() override;
    void AddResultRow(const ResultRow& row) override;
    void AddResultRows(std::span<const ResultRow> rows) override;
    void ShowProgress(int32_t page) override;
    void ShowMessage(TextView text) override;
    void RunEnded(const RunSummary& summary) override;

    /** User-interface thread: from now on the operations do nothing. */
    void detach();
    /** User-interface thread, called by the window once its fields exist: from then on their texts are
     *  kept here as they change, so that a run reads them (a scan does at every listing of the seller)
     *  without waiting for the window's turn. */
    void followFields();

private:
    /** Runs `work` on the user-interface thread and returns its result, or `fallback` once detached. */
    template <typename Result> Result onWindowThread(Result fallback, const std::function<Result()>& work);
    void onWindowThread(const std::function<void()>& work);

    MainWindow& m_window;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_detached = false;
    Text m_keywordText; // the fields' texts as last changed
    Text m_sellerText;
};

} // namespace torvash
