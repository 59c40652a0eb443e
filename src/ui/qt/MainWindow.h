// SPDX-License-Identifier: MIT
#pragma once

#include "run/PageAddressList.h"
#include "run/RunFrontEnd.h"
#include "ui/qt/WebAddress.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <span>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace torvash {

class ResultTableModel;
class WindowFrontEnd;

/**
 * The program's window: the keyword and seller fields with their captions, the search button, the
 * hyperlink, and the result list, which follows the window's size. Its controls are the ones the run
 * and the row menu use through `controls()`, from any thread.
 */
class MainWindow final : public QWidget
{
    Q_OBJECT

public:
    MainWindow(PageAddressList& addresses, AddressOpener opener, QWidget* parent = nullptr);
    ~MainWindow() override;

    /** The run's front end on this window; safe from any thread, and inert once the window has begun
     *  to close. */
    RunFrontEnd& controls();

    /** Called on the button's click. */
    void setSearchStarter(std::function<void()> start) { m_startSearch = std::move(start); }
    /** Called while the window closes, after the controls have gone inert: stops a run in progress. */
    void setClosingStep(std::function<void()> step) { m_closing = std::move(step); }
    /** Offers 加入排名追踪 in the row menu, which hands over the last search's keyword and seller. */
    void setTrackerAdder(std::function<void(const Text& keyword, const Text& seller)> add)
    {
        m_addToTracker = std::move(add);
    }

    /** Fits the result list to the client area as `resultListPlace` says (0 x 0 while minimised). */
    void FitResultList();
    /** The first selected row, or -1. User-interface thread. */
    [[nodiscard]] int32_t SelectedResultRow() const;
    /** The cell's whole text; empty for a row or column that does not exist, row -1 included. */
    [[nodiscard]] Text ResultCellText(int32_t row, int32_t column) const;
    /** The row menu, offered for the selected row when its page cell is filled. */
    void ShowRowMenu();
    void OpenSearchPage();
    void OpenItemPage();
    void OpenAddress(TextView address);

    // The operations of the run's front end, on the user-interface thread.
    void setRunning(bool running);
    void clearRows();
    void appendRows(std::span<const ResultRow> rows);
    /** Hands `changed` each field's text now and again whenever it changes. */
    void followFieldTexts(const std::function<void(InputField field, const QString& text)>& changed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void startSearch();
    void followHyperlink();
    void startMovingWindow();

    PageAddressList& m_addresses;
    AddressOpener m_opener;
    std::function<void()> m_startSearch;
    std::function<void()> m_closing;
    std::function<void(const Text& keyword, const Text& seller)> m_addToTracker;
    Text m_lastKeyword; // the fields' texts as the last search started
    Text m_lastSeller;

    QLabel* m_keywordCaption = nullptr;
    QLineEdit* m_keyword = nullptr;
    QLabel* m_sellerCaption = nullptr;
    QLineEdit* m_seller = nullptr;
    QPushButton* m_search = nullptr;
    QLabel* m_hyperlink = nullptr;
    QTreeView* m_list = nullptr;
    ResultTableModel* m_rows = nullptr;
    std::unique_ptr<WindowFrontEnd> m_controls;
};

} // namespace torvash
