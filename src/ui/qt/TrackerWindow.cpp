// SPDX-License-Identifier: MIT
#include "ui/qt/TrackerWindow.h"

#include "text/qt/GbkText.h"
#include "ui/qt/RankChartView.h"
#include "ui/qt/TrackedKeywordDialog.h"
#include "ui/qt/TrackerModels.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace torvash {

namespace {

/** The history's setting that keeps the window's size and place, so that it comes back as it was left. */
constexpr const char* kGeometrySetting = "tracker.geometry";
// Status messages: checkEnded shows kOtherRunHasIt when a check ends as Running. The export
// messages are followed by the file path.
constexpr const char* kOtherRunHasIt = "\xE5\x8F\xA6\xE4\xB8\x80\xE6\xAC\xA1\xE6\xA3\x80\xE6\x9F\xA5\xE6\xAD"
                                       "\xA3\xE5\x9C\xA8\xE8\xBF\x9B\xE8\xA1\x8C"
                                       "\xE3\x80\x82"; // 另一次检查正在进行。
constexpr const char* kExported = "\xE5\xB7\xB2\xE5\xAF\xBC\xE5\x87\xBA\xEF\xBC\x9A"; // 已导出：
constexpr const char* kNotExported =
    "\xE6\x97\xA0\xE6\xB3\x95\xE5\x86\x99\xE5\x85\xA5\xEF\xBC\x9A"; // 无法写入：
constexpr const char* kCsvFiles = "CSV (*.csv)";

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Widths come from the kTrackerColumns layout, indexed by column number.
void fitColumns(QTableView* view)
{
    for (size_t column = 0; column < kTrackerColumnCount; ++column)
        view->setColumnWidth(static_cast<int>(column), kTrackerColumns[column].width);
}

// Shared setup for both tables: whole-row single selection, read-only, no row numbers, 24 px rows
// and no wrapping.
QTableView* makeTable(QWidget* parent, const QString& name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(24);
    view->horizontalHeader()->setHighlightSections(false);
    view->setWordWrap(false);
    return view;
}

} // namespace

// Every event the session hands over is queued on this window's event loop. It therefore runs
// later, never inside the session call that raised it.
TrackerWindow::TrackerWindow(TrackerSetup setup, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(setup), [this](std::function<void()> event) {
        QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
    })
{
    setObjectName(QStringLiteral("trackerWindow"));
    setWindowTitle(utf8(kTrackerTitle));
    // The window is not deleted when it closes, so it can be shown again as it was. closeEvent
    // saves its geometry and stops checks.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(kTrackerWidth, kTrackerHeight);
    // The controls must exist before openHistory writes to m_message and the buttons.
    // restoreGeometry reads the store, so it comes after openHistory and keeps the default size if
    // the store is not open by then.
    buildControls();
    openHistory();
    restoreGeometry();
}

TrackerWindow::~TrackerWindow() = default;

void TrackerWindow::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    // One push button per kTrackerButtons entry. m_buttons keeps the same order, which button()
    // and enableButtons() rely on when they index by position.
    for (const TrackerButtonLayout& button : kTrackerButtons) {
        auto* push = new QPushButton(utf8(button.caption), this);
        push->setObjectName(QString::fromLatin1(button.objectName));
        buttons->addWidget(push);
        m_buttons.push_back(push);
        void (TrackerWindow::*action)() = nullptr;
        switch (button.id) {
        case TrackerButton::Add:
            action = &TrackerWindow::addKeyword;
            break;
        case TrackerButton::Edit:
            action = &TrackerWindow::editKeyword;
            break;
        case TrackerButton::Remove:
            action = &TrackerWindow::removeKeyword;
            break;
        case TrackerButton::CheckNow:
            action = &TrackerWindow::checkNow;
            break;
        case TrackerButton::ExportCsv:
            action = &TrackerWindow::exportCsv;
            break;
        }
        connect(push, &QPushButton::clicked, this, action);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    // The upper pane switches between the keyword list and a message label used for loading,
    // failure and having no keywords.
    m_listOrMessage = new QStackedWidget(splitter);
    m_listModel = new TrackerListModel(this);
    m_list = makeTable(m_listOrMessage, QStringLiteral("trackedList"));
    m_list->setModel(m_listModel);
    m_list->setItemDelegateForColumn(static_cast<int>(TrackerColumn::Trend), new SparklineDelegate(m_list));
    fitColumns(m_list);
    m_message = new QLabel(m_listOrMessage);
    m_message->setObjectName(QStringLiteral("stateMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_listOrMessage->addWidget(m_list);
    m_listOrMessage->addWidget(m_message);
    // Connected after setModel, because setModel replaces the view's selection model. A connection
    // made earlier would watch the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showSelected(); });

    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* ranges = new QHBoxLayout;
    for (const ChartRangeLayout& range : kChartRanges) {
        auto* push = new QPushButton(utf8(range.caption), lower);
        push->setCheckable(true);
        // Starts with the button for m_range checked. Auto-exclusivity works among buttons sharing
        // a parent, and all range buttons share `lower`.
        push->setChecked(range.range == m_range);
        push->setAutoExclusive(true);
        push->setObjectName(QStringLiteral("range%1").arg(range.days));
        connect(push, &QPushButton::clicked, this, [this, which = range.range] { showRange(which); });
        ranges->addWidget(push);
        m_rangeButtons.push_back(push);
    }
    ranges->addStretch();
    lowerLayout->addLayout(ranges);
    m_chart = new RankChartView(lower);
    m_checkModel = new CheckTableModel(this);
    m_checks = makeTable(lower, QStringLiteral("checkTable"));
    m_checks->setModel(m_checkModel);
    m_checks->horizontalHeader()->setStretchLastSection(true);
    auto* chartAndChecks = new QSplitter(Qt::Vertical, lower);
    chartAndChecks->addWidget(m_chart);
    chartAndChecks->addWidget(m_checks);
    // The chart and check table split 3:2, and the list and lower pane split 2:3.
    chartAndChecks->setStretchFactor(0, 3);
    chartAndChecks->setStretchFactor(1, 2);
    lowerLayout->addWidget(chartAndChecks);
    splitter->addWidget(m_listOrMessage);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    layout->addWidget(m_status);
}

void TrackerWindow::openHistory()
{
    // Until loading ends, the list stays behind the loading message and every button is disabled.
    // showKeywords enables them again.
    m_message->setText(utf8(kLoadingHistory));
    m_listOrMessage->setCurrentWidget(m_message);
    for (QPushButton* button : m_buttons)
        button->setEnabled(false);
    // Shared failure display: the reason plus help text in the upper pane, and an empty chart
    // message.
    const auto cannotOpen = [this](const std::string& why) {
        m_message->setText(utf8(kStoreNotOpened) + utf8(why) + QStringLiteral("\n") +
                           utf8(kStoreNotOpenedHelp));
        m_chart->showMessage({});
    };
    // A failure can come back as the returned reason or through the callback, and both go to
    // cannotOpen. On success, the callback lists the keywords and replays a track request that
    // arrived during loading.
    const std::optional<std::string> why = m_session.openAndLoad([this, cannotOpen](const auto& failure) {
        if (failure) {
            cannotOpen(*failure);
            return;
        }
        showKeywords();
        if (m_pendingTrack) {
            // The pending request is cleared before tracking, so trackAndSelect does not find it
            // still pending.
            const auto [keyword, seller] = *std::exchange(m_pendingTrack, std::nullopt);
            trackAndSelect(keyword, seller);
        }
    });
    if (why)
        cannotOpen(*why);
}

void TrackerWindow::showKeywords()
{
    // Read before setRows, because the model reset drops the current index.
    const std::optional<int64_t> selected = selectedId();
    m_listModel->setRows(m_session.rows());
    if (m_session.summaries().empty()) {
        m_message->setText(utf8(kNoTrackedKeywords));
        m_listOrMessage->setCurrentWidget(m_message);
    } else {
        m_listOrMessage->setCurrentWidget(m_list);
    }
    enableButtons();
    const bool any = !m_session.summaries().empty();
    // Keeps the selection if that keyword is still listed, otherwise selects the first keyword.
    // With no keywords, it clears the chart and checks through showSelected.
    if (selected && m_listModel->firstRowOf(*selected) >= 0)
        select(*selected);
    else if (any)
        select(m_session.summaries().front().tracked.id);
    else
        showSelected();
}

QPushButton* TrackerWindow::button(TrackerButton id) const
{
    // Finds the id's position in kTrackerButtons, which is also its position in m_buttons.
    const auto place = std::find_if(kTrackerButtons.begin(), kTrackerButtons.end(),
                                    [id](const TrackerButtonLayout& layout) { return layout.id == id; });
    return m_buttons[static_cast<size_t>(place - kTrackerButtons.begin())];
}

void TrackerWindow::enableButtons()
{
    // Adding is always offered; the others need a keyword, and a check waits for the one under way.
    const bool any = !m_session.summaries().empty();
    for (size_t i = 0; i < kTrackerButtons.size(); ++i) {
        const TrackerButton id = kTrackerButtons[i].id;
        // Add is always enabled. The others need at least one keyword, and Check Now is also
        // disabled while a check is running.
        m_buttons[i]->setEnabled(id == TrackerButton::Add ||
                                 (any && (id != TrackerButton::CheckNow || !m_session.isChecking())));
    }
}

std::optional<int64_t> TrackerWindow::selectedId() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    // The id can be read from any column, because the model gives kTrackedIdRole on every cell.
    return current.data(TrackerListModel::kTrackedIdRole).value<int64_t>();
}

void TrackerWindow::select(int64_t trackedId)
{
    const int row = m_listModel->firstRowOf(trackedId);
    if (row < 0)
        return;
    // Column 0 of the keyword's first line. A row change also calls showSelected through
    // currentRowChanged; the explicit call covers the case where the row stays the same.
    m_list->setCurrentIndex(m_listModel->index(row, 0));
    showSelected();
}

void TrackerWindow::showSelected()
{
    const std::optional<int64_t> id = selectedId();
    // Null when nothing is selected or the id is no longer among the summaries.
    const TrackedSummary* summary = id ? m_session.summary(*id) : nullptr;
    if (summary == nullptr) {
        // The chart stays blank when there are no keywords at all, since the upper pane already
        // says so. Otherwise it asks the user to select a keyword.
        m_chart->showMessage(m_session.summaries().empty() ? QString() : utf8(kSelectKeyword));
        m_checkModel->setTable({});
        return;
    }
    std::vector<CheckStanding> standings;
    // If the standings cannot be read, the status line reports it, and the chart and check table
    // keep what they showed.
    try {
        standings = m_session.standings(*id);
    } catch (const StoreError& error) {
        reportStoreError(error);
        return;
    }
    const TrackerSetup& setup = m_session.setup();
    m_checkModel->setTable(checkTable(standings, summary->tracked, setup.text, setup.localOffset));
    // The first column gets the time width and the middle columns the seller width; the last
    // column stretches. For example, with 4 columns, columns 1 and 2 get the seller width.
    m_checks->setColumnWidth(0, kCheckTimeColumnWidth);
    for (int column = 1; column + 1 < m_checkModel->columnCount(); ++column)
        m_checks->setColumnWidth(column, kCheckSellerColumnWidth);
    if (standings.empty()) {
        m_chart->showMessage(utf8(kNoChecksYet));
        return;
    }
    const UnixSeconds now = setup.clock();
    const int64_t offset = setup.localOffset(now);
    // Width and height are 0 here; the closure fills them in. The series are copied out before the
    // input is moved into the closure.
    ChartInput input = chartInputOf(standings, summary->tracked, m_range, now, 0, 0, offset);
    std::vector<ChartSeries> series = input.series;
    m_chart->showChart(std::move(series),
                       [input = std::move(input), &text = setup.text](double width, double height) mutable {
                           input.width = width;
                           input.height = height;
                           return layOutRankChart(input, text);
                       });
}

void TrackerWindow::showRange(ChartRange range)
{
    m_range = range;
    // Updates every range button, so the checked state matches even when the range is set from
    // outside a click.
    for (size_t i = 0; i < kChartRanges.size(); ++i)
        m_rangeButtons[i]->setChecked(kChartRanges[i].range == range);
    showSelected();
}

void TrackerWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

QString TrackerWindow::statusText() const
{
    return m_status->text();
}

void TrackerWindow::reportStoreError(const StoreError& error)
{
    // Shows the store error's message through notKeptText on the status line.
    setStatus(utf8(notKeptText(error.what())));
}

void TrackerWindow::trackAndSelect(const Text& keyword, const Text& seller)
{
    // While history is loading, the request is parked, and a later request replaces an earlier
    // one. openHistory's callback replays it.
    if (m_session.isLoading()) {
        m_pendingTrack = {keyword, seller};
        return;
    }
    // With the store not open, the request is dropped.
    if (!m_session.isOpen())
        return;
    // A keyword whose first seller matches is selected rather than added again. For example,
    // keyword K with sellers {S, X} matches (K, S), but {X, S} does not.
    for (const TrackedSummary& summary : m_session.summaries()) {
        const TrackedKeyword& tracked = summary.tracked;
        if (tracked.keyword == keyword && !tracked.sellers.empty() && tracked.sellers.front() == seller) {
            select(tracked.id);
            return;
        }
    }
    try {
        // The new keyword has only this seller, and its other fields are defaults.
        const int64_t id = m_session.add(TrackedKeyword{.keyword = keyword, .sellers = {seller}});
        showKeywords();
        select(id);
    } catch (const StoreError& error) {
        reportStoreError(error);
    }
}

void TrackerWindow::addKeyword()
{
    TrackedKeywordDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // tracked() is read only after the dialog has been accepted, once refusal() has accepted
        // the fields.
        const int64_t id = m_session.add(dialog.tracked());
        showKeywords();
        select(id);
    } catch (const StoreError& error) {
        reportStoreError(error);
    }
}

void TrackerWindow::editKeyword()
{
    const std::optional<int64_t> id = selectedId();
    const TrackedSummary* summary = id ? m_session.summary(*id) : nullptr;
    if (summary == nullptr)
        return;
    TrackedKeywordDialog dialog(this, summary->tracked);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The dialog's keyword keeps the id it was opened with, so update() replaces that entry.
        m_session.update(dialog.tracked());
        showKeywords();
    } catch (const StoreError& error) {
        reportStoreError(error);
    }
}

void TrackerWindow::removeKeyword()
{
    const std::optional<int64_t> id = selectedId();
    const TrackedSummary* summary = id ? m_session.summary(*id) : nullptr;
    if (summary == nullptr)
        return;
    QMessageBox ask(QMessageBox::Question, utf8(kTrackerTitle),
                    utf8(kAskRemove).arg(decodeGbk(summary->tracked.keyword)),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(QStringLiteral("removeQuestion"));
    // No is the default button, so pressing Enter does not remove the keyword.
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes)
        return;
    try {
        m_session.remove(*id);
        showKeywords();
    } catch (const StoreError& error) {
        reportStoreError(error);
    }
}

void TrackerWindow::checkNow()
{
    // Checks the selected keyword only. With nothing selected, every keyword is checked.
    std::vector<int64_t> ids;
    if (const std::optional<int64_t> id = selectedId())
        ids.push_back(*id);
    else
        for (const TrackedSummary& summary : m_session.summaries())
            ids.push_back(summary.tracked.id);
    // Each page shows progress on the keyword's first line, each finished keyword is reloaded, and
    // the end of the run enables the buttons again.
    CheckRunEvents events{
        .page = [this](int64_t trackedId,
                       int32_t page) { m_listModel->showChecking(trackedId, checkingText(page)); },
        .checkEnded =
            [this](int64_t trackedId, CheckEnding ending, const std::optional<std::string>& notKept) {
                checkEnded(trackedId, ending, notKept);
            },
        .runEnded = [this] { enableButtons(); },
    };
    // When startChecks refuses, nothing has started and the buttons stay as they were.
    if (!m_session.startChecks(ids, std::move(events)))
        return;
    // Disabled at once so a second press cannot start another run. runEnded enables it again
    // through enableButtons.
    button(TrackerButton::CheckNow)->setEnabled(false);
    setStatus({});
}

void TrackerWindow::checkEnded(int64_t trackedId, CheckEnding ending,
                               const std::optional<std::string>& notKept)
{
    // A store message takes precedence over the Running ending.
    if (notKept)
        setStatus(utf8(notKeptText(*notKept)));
    else if (ending == CheckEnding::Running)
        setStatus(utf8(kOtherRunHasIt));
    // The keyword is reloaded whatever the ending. If the store fails, the list is not refreshed.
    try {
        m_session.reloadKeyword(trackedId);
    } catch (const StoreError& error) {
        reportStoreError(error);
        return;
    }
    showKeywords();
}

void TrackerWindow::exportCsv()
{
    // The dialog takes its title from the last kTrackerButtons entry and suggests a default file
    // name. Cancelling gives an empty path.
    const QString file =
        QFileDialog::getSaveFileName(this, utf8(kTrackerButtons.back().caption),
                                     QStringLiteral("torvash-history.csv"), QString::fromLatin1(kCsvFiles));
    if (file.isEmpty())
        return;
    exportCsvTo(file);
}

bool TrackerWindow::exportCsvTo(const QString& file)
{
    std::string csv;
    try {
        csv = m_session.exportCsv();
    } catch (const StoreError& error) {
        reportStoreError(error);
        return false;
    }
    // Written beside the file and moved over it: a failed export leaves the file as it was.
    QSaveFile out(file);
    // The conditions short-circuit: a failed open skips the write, and a short write skips commit.
    // Without commit, QSaveFile discards its temporary file.
    const bool written =
        out.open(QIODevice::WriteOnly) &&
        out.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size()) &&
        out.commit();
    // The path is shown whether or not the export succeeded.
    setStatus((written ? utf8(kExported) : utf8(kNotExported)) + file);
    return written;
}

void TrackerWindow::rememberGeometry()
{
    if (!m_session.isOpen())
        return;
    try {
        // The geometry is kept as base64 text in the store's settings.
        m_session.store().setSetting(kGeometrySetting, saveGeometry().toBase64().toStdString());
    } catch (const StoreError&) {
        // Only the window's size is lost; the next one opens at the default.
    }
}

void TrackerWindow::restoreGeometry()
{
    if (!m_session.isOpen())
        return;
    try {
        // A missing setting leaves the default size.
        if (const std::optional<std::string> kept = m_session.store().setting(kGeometrySetting))
            QWidget::restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*kept)));
    } catch (const StoreError&) {
        // Opens at the default size.
    }
}

void TrackerWindow::closeEvent(QCloseEvent* event)
{
    // Geometry is saved while the store is still open, checks are stopped, and then the base class
    // handles the close.
    rememberGeometry();
    m_session.stopChecks();
    QWidget::closeEvent(event);
}

} // namespace torvash
