// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunFrontEnd.h"

#include <windows.h>

#include <atomic>
#include <functional>

namespace torvash {

class MainWindow;

/** The message that carries a run's call to the window's thread; its lParam points at the call. */
inline constexpr UINT kRunCallMessage = WM_APP + 1;

/**
 * The run's front end on the window: the fields, the button, the result list, the caption's progress
 * and the run's messages. A call from the window's thread runs at once; a call from another thread is
 * sent to the window, whose thread carries it out the next time it looks for messages (also inside a
 * menu's or a message box's own loop) while the caller waits. Once detached, when the window begins to
 * close, every call returns at once with an empty result, also one that was sent but not yet carried
 * out.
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

    /** Window's thread: the calls go to this window from now on. */
    void attach(HWND window) { m_target = window; }
    /** Window's thread: from now on the operations do nothing. */
    void detach();
    /** Window's thread: carries out a call that kRunCallMessage brought. */
    void carryOut(LPARAM call) const;

private:
    void onWindowThread(const std::function<void()>& work);

    MainWindow& m_window;
    std::atomic<HWND> m_target = nullptr;
    std::atomic<bool> m_detached = false;
};

} // namespace torvash
