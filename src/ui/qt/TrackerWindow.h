// SPDX-License-Identifier: MIT
#pragma once

#include "ui/TrackerSession.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace torvash {

class CheckTableModel;
class RankChartView;
class TrackerListModel;

/**
 * The tracker: the tracked keywords with where each seller stands, and for the selected one its chart
 * and its checks. Checks run on a thread of the session's own, so the window never waits on a page;
 * closing the window stops a run after the page in flight.
 */
class TrackerWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerWindow(TrackerSetup setup, QWidget* parent = nullptr);
    ~TrackerWindow() override;

    /** Tracks `keyword` for `seller` unless it is tracked already, and selects it (once the keywords
     *  are in, when they are still being read). */
    void trackAndSelect(const Text& keyword, const Text& seller);
    void select(int64_t trackedId);
    [[nodiscard]] std::optional<int64_t> selectedId() const;

    void addKeyword();
    void editKeyword();
    void removeKeyword();
    void checkNow();
    void exportCsv();
    /** Writes the history's CSV to `file`; false (and the status says so) when it cannot. */
    bool exportCsvTo(const QString& file);
    void showRange(ChartRange range);

    [[nodiscard]] TrackerSession& session() { return m_session; }
    [[nodiscard]] QString statusText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void openHistory();
    void showKeywords();
    void showSelected();
    void setStatus(const QString& text);
    [[nodiscard]] QPushButton* button(TrackerButton id) const;
    void enableButtons();
    void reportStoreError(const StoreError& error);
    void rememberGeometry();
    void restoreGeometry();
    void checkEnded(int64_t trackedId, CheckEnding ending, const std::optional<std::string>& notKept);

    TrackerSession m_session;
    ChartRange m_range = ChartRange::Month;
    TrackerListModel* m_listModel = nullptr;
    CheckTableModel* m_checkModel = nullptr;
    QStackedWidget* m_listOrMessage = nullptr;
    QTableView* m_list = nullptr;
    QLabel* m_message = nullptr;
    RankChartView* m_chart = nullptr;
    QTableView* m_checks = nullptr;
    QLabel* m_status = nullptr;
    std::vector<QPushButton*> m_buttons; // in kTrackerButtons' order
    std::vector<QPushButton*> m_rangeButtons;
    /** A keyword and seller to track once the keywords are in. */
    std::optional<std::pair<Text, Text>> m_pendingTrack;
};

} // namespace torvash
