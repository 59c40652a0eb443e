// SPDX-License-Identifier: MIT
#include "ui/qt/MainWindow.h"

#include "text/TextOperations.h"
#include "text/qt/GbkText.h"
#include "ui/MainWindowLayout.h"
#include "ui/qt/Hyperlink.h"
#include "ui/qt/LayoutToQt.h"
#include "ui/qt/ResultTableModel.h"
#include "ui/qt/WindowFrontEnd.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeView>
#include <QWindow>

#include <utility>

namespace torvash {

namespace {

/** The program's own icon: a magnifier over a list of rows. */
QIcon drawnIcon()
{
    // The icon is painted on a 64 by 64 transparent pixmap, so whatever lies outside the rounded
    // page and the magnifier shows through.
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xF4, 0xF1, 0xE8));
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
    painter.drawRoundedRect(4, 6, 44, 52, 6, 6);
    painter.setPen(QPen(QColor(0x9A, 0x9A, 0x9A), 4, Qt::SolidLine, Qt::RoundCap));
    // Three rows are drawn, at y 18, 28 and 38; the next step, 48, passes 46 and ends the loop.
    for (int y = 18; y <= 46; y += 10)
        painter.drawLine(12, y, 38, y);
    // The ring has no fill, so the rows it overlaps still show inside the lens.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xD2, 0x3C, 0x1E), 6));
    painter.drawEllipse(QPoint(40, 36), 12, 12);
    painter.setPen(QPen(QColor(0xD2, 0x3C, 0x1E), 7, Qt::SolidLine, Qt::RoundCap));
    // The handle starts near the ring's lower right edge (centre 40,36, radius 12) and runs out
    // towards the corner.
    painter.drawLine(49, 45, 58, 56);
    return QIcon(picture);
}

/** A caption label: one line, left-aligned, centred vertically, black on the button face. */
QLabel* captionLabel(QWidget* parent, ControlId id)
{
    // The layout gives the caption, the object name and the place, in client coordinates, for this
    // control.
    const ControlLayout& layout = controlLayout(id);
    auto* label = new QLabel(shownText(layout.caption), parent);
    label->setObjectName(shownText(layout.objectName));
    label->setGeometry(rectOf(layout.place));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with, so this sets the caption's colour.
    palette.setColor(QPalette::WindowText, colorOf(kCaptionText));
    label->setPalette(palette);
    return label;
}

QLineEdit* inputField(QWidget* parent, ControlId id)
{
    const ControlLayout& layout = controlLayout(id);
    auto* field = new QLineEdit(parent);
    field->setObjectName(shownText(layout.objectName));
    field->setGeometry(rectOf(layout.place));
    field->setAlignment(Qt::AlignCenter);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, colorOf(kFieldText));
    palette.setColor(QPalette::Base, colorOf(kFieldBackground));
    // The selection is not shown while the field has no focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, colorOf(kFieldBackground));
    // Selected text keeps the field's text colour while the field has no focus, so the selection
    // looks like plain text.
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, colorOf(kFieldText));
    field->setPalette(palette);
    return field;
}

} // namespace

// The flags give a title bar, a system menu and the minimise, maximise and close buttons.
MainWindow::MainWindow(PageAddressList& addresses, AddressOpener opener, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , m_addresses(addresses)
    , m_opener(std::move(opener))
    , m_controls(std::make_unique<WindowFrontEnd>(*this))
{
    setWindowTitle(shownText(kWindowTitle));
    setWindowIcon(drawnIcon());
    // With auto fill on, the whole client area is painted in the Button role's colour.
    setBackgroundRole(QPalette::Button); // the button face
    setAutoFillBackground(true);
    buildControls();
    m_controls->followFields();
    // A frame the user cannot drag to another size; minimise, maximise and restore still change it.
    setFixedSize(sizeOf(kClientSize));
    // The outer size is centred on the whole primary screen: on 1920 x 1080 with an outer size of
    // 800 x 600 the window goes to (560, 240). With no primary screen the window stays where the
    // system places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->geometry();
        move((available.width() - kOuterSize.width) / 2, (available.height() - kOuterSize.height) / 2);
    }
    // Escape anywhere in the window closes it, and so goes through closeEvent.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

MainWindow::~MainWindow()
{
    // The front end is detached here as well, for a window destroyed without a close event; after
    // a close it has already been detached once.
    m_controls->detach();
}

RunFrontEnd& MainWindow::controls()
{
    return *m_controls;
}

int32_t MainWindow::SelectedResultRow() const
{
    // Returns the lowest selected row index, or -1 when nothing is selected; with single selection
    // there is at most one row.
    int32_t first = -1;
    for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
        if (first == -1 || row.row() < first)
            first = row.row();
    return first;
}

Text MainWindow::ResultCellText(int32_t row, int32_t column) const
{
    // The model answers out-of-range rows, -1 included, with empty text, so the -1 of
    // SelectedResultRow can be passed straight in.
    return m_rows->cell(row, column);
}

void MainWindow::buildControls()
{
    m_keywordCaption = captionLabel(this, ControlId::KeywordCaption);
    m_keyword = inputField(this, ControlId::KeywordField);
    m_sellerCaption = captionLabel(this, ControlId::SellerCaption);
    m_seller = inputField(this, ControlId::SellerField);

    const ControlLayout& search = controlLayout(ControlId::SearchButton);
    m_search = new QPushButton(shownText(search.caption), this);
    m_search->setObjectName(shownText(search.objectName));
    m_search->setGeometry(rectOf(search.place));
    // The button is made neither default nor auto-default; a search starts from its clicked
    // signal.
    m_search->setAutoDefault(false);
    m_search->setDefault(false);
    connect(m_search, &QPushButton::clicked, this, &MainWindow::startSearch);

    const ControlLayout& hyperlink = controlLayout(ControlId::Hyperlink);
    // The lambda captures this; the hyperlink is a child of the window and is destroyed with it.
    m_hyperlink = new Hyperlink(shownText(hyperlink.caption), this, [this] { followHyperlink(); });
    m_hyperlink->setObjectName(shownText(hyperlink.objectName));
    m_hyperlink->setGeometry(rectOf(hyperlink.place));

    const ControlLayout& list = controlLayout(ControlId::ResultList);
    m_rows = new ResultTableModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName(shownText(list.objectName));
    m_list->setModel(m_rows);
    m_list->setGeometry(rectOf(list.place));
    // No root decoration and no expanding make the tree view show the model as a flat table.
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSortingEnabled(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows, one at a time, so SelectedResultRow sees at most one row.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionsMovable(false);
    m_list->header()->setSectionsClickable(true); // a press shows, and changes nothing
    m_list->header()->setSortIndicatorShown(false);
    m_list->header()->setStretchLastSection(false);
    // Entry i of kResultColumns sets the width of column i.
    for (size_t column = 0; column < kResultColumns.size(); ++column)
        m_list->setColumnWidth(static_cast<int>(column), kResultColumns[column].width);
    QPalette listPalette = m_list->palette();
    // The inactive highlight takes the base and text colours, so the selected row looks unselected
    // while the list has no focus.
    listPalette.setColor(QPalette::Inactive, QPalette::Highlight, listPalette.color(QPalette::Base));
    listPalette.setColor(QPalette::Inactive, QPalette::HighlightedText, listPalette.color(QPalette::Text));
    m_list->setPalette(listPalette);
    // A right press emits customContextMenuRequested; its position is ignored, since ShowRowMenu
    // works from the selection and the pointer.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this] { ShowRowMenu(); });

    // The captions take no focus and are filtered, so a left press on one moves the window
    // instead.
    for (QLabel* label : {m_keywordCaption, m_sellerCaption}) {
        label->setFocusPolicy(Qt::NoFocus);
        label->installEventFilter(this);
    }
    // Tab goes from the list to the keyword, the seller and the search button; the hyperlink takes
    // no focus and is left out.
    setTabOrder(m_list, m_keyword);
    setTabOrder(m_keyword, m_seller);
    setTabOrder(m_seller, m_search);
}

namespace {

/** The first character of a field that GBK cannot write, which the search would send as "?". */
std::optional<QString> untypableCharacterOf(const QString& field)
{
    // The text is walked by code point, so a character outside the basic plane is tested and
    // reported whole rather than as two halves.
    for (const char32_t c : field.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (!encodeGbk(character))
            return character;
    }
    return std::nullopt;
}

} // namespace

void MainWindow::startSearch()
{
    // The keyword is checked before the seller; the first untypable character stops the search and
    // is named in the message, and the last search's texts stay as they were.
    for (const QLineEdit* field : {m_keyword, m_seller}) {
        if (const std::optional<QString> character = untypableCharacterOf(field->text())) {
            QMessageBox box(QMessageBox::NoIcon, shownText(kMessageCaption),
                            shownText(kUntypableMessageStart) + *character + shownText(kUntypableMessageEnd),
                            QMessageBox::Ok);
            box.setObjectName(QStringLiteral("untypableMessage"));
            box.setWindowModality(Qt::ApplicationModal);
            box.exec();
            return;
        }
    }
    // Both fields passed the check, so the lossy encoding has nothing to replace; these are the
    // texts the tracker adder later receives.
    m_lastKeyword = encodeGbkLossy(m_keyword->text());
    m_lastSeller = encodeGbkLossy(m_seller->text());
    // With no starter set, a click only records the texts.
    if (m_startSearch)
        m_startSearch();
}

void MainWindow::FitResultList()
{
    // A minimised window has no client area to speak of, though Qt keeps reporting its last size.
    const QSize client = isMinimized() ? QSize(0, 0) : size();
    // A minimised window passes 0 x 0; the list's top comes from its fixed layout.
    m_list->setGeometry(rectOf(
        resultListPlace(client.width(), client.height(), controlLayout(ControlId::ResultList).place.top)));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The list is refitted after every resize.
    FitResultList();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first show fits the list before it is seen.
    FitResultList();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // The fixed size gives way while the window is maximised, and comes back when it is restored.
    if (isMaximized()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else if (!isMinimized()) {
        setFixedSize(sizeOf(kClientSize));
    }
    // The list is refitted after every state change, minimising included.
    FitResultList();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Detached before the closing step, so that step runs with the front end already inert.
    m_controls->detach();
    if (m_closing)
        m_closing();
    // The base handler accepts the event, so the window closes.
    QWidget::closeEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // A left press on the window's own surface drags the window with the system's move.
    if (event->button() == Qt::LeftButton)
        startMovingWindow();
    QWidget::mousePressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two captions are handled; every other watched object goes to the base filter.
    const bool caption = watched == m_keywordCaption || watched == m_sellerCaption;
    if (caption && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        startMovingWindow();
        return true; // a press on a caption does nothing else
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::startMovingWindow()
{
    // Nothing happens before the window has a native handle; startSystemMove's result is not
    // checked.
    if (QWindow* window = windowHandle())
        window->startSystemMove();
}

void MainWindow::followHyperlink()
{
    // The forum address goes through the same path as an item link: webAddressOf, then the opener.
    OpenAddress(kForumHost);
}

void MainWindow::ShowRowMenu()
{
    // With no selection the row is -1 and the cell comes back empty, so, as for a row whose page
    // cell is empty, no menu opens.
    if (CompareText(ResultCellText(SelectedResultRow(), kPageColumn), "") == 0)
        return;
    // Built afresh each time, and gone when it closes.
    QMenu menu(shownText(kRowMenuName), this);
    menu.setObjectName(shownText(kRowMenuName));
    QAction* searchPage = menu.addAction(shownText(kRowMenuSearchPage));
    QAction* itemPage = menu.addAction(shownText(kRowMenuItemPage));
    // track stays null when no adder is set; a dismissed menu returns earlier, so a null choice
    // never matches it.
    QAction* track = nullptr;
    if (m_addToTracker) {
        menu.addSeparator();
        track = menu.addAction(shownText(kRowMenuTrack));
    }
    // exec blocks until an action is chosen or the menu is dismissed, which returns null; the menu
    // opens kRowMenuOffset pixels right of and below the pointer.
    const QAction* chosen = menu.exec(QCursor::pos() + QPoint(kRowMenuOffset, kRowMenuOffset));
    if (chosen == nullptr)
        return;
    // Each action is queued, so it runs from the event loop after the menu has returned and been
    // destroyed; the tracker lambda reads the last search's texts when it runs.
    if (chosen == searchPage)
        QMetaObject::invokeMethod(this, &MainWindow::OpenSearchPage, Qt::QueuedConnection);
    else if (chosen == itemPage)
        QMetaObject::invokeMethod(this, &MainWindow::OpenItemPage, Qt::QueuedConnection);
    else if (chosen == track)
        QMetaObject::invokeMethod(
            this, [this] { m_addToTracker(m_lastKeyword, m_lastSeller); }, Qt::QueuedConnection);
}

void MainWindow::OpenSearchPage()
{
    // The very bytes the request sent, percent-encoded as it did, so the browser shows the same search.
    // A row whose address the run has not recorded yet has the empty one, which opens nothing.
    const Text address = m_addresses.entryAt(SelectedResultRow());
    // No URL, or no opener set, opens nothing.
    if (const std::optional<QUrl> url = searchPageUrlOf(address); url && m_opener)
        m_opener(*url);
}

void MainWindow::OpenItemPage()
{
    // The item link comes from the row's link column; an empty one shows a message instead of
    // opening anything.
    const Text link = ResultCellText(SelectedResultRow(), kLinkColumn);
    if (!link.empty()) {
        OpenAddress(link);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, shownText(kMessageCaption), shownText(kNoItemMessage),
                    QMessageBox::Ok);
    // The box is application-modal and exec blocks until it is closed.
    box.setObjectName(QStringLiteral("itemPageMessage"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void MainWindow::OpenAddress(TextView address)
{
    // An address webAddressOf cannot turn into a URL, or a missing opener, opens nothing.
    if (const std::optional<QUrl> url = webAddressOf(address); url && m_opener)
        m_opener(*url);
}

void MainWindow::setRunning(bool running)
{
    // The button stays disabled while a run is going, so no second search can be started from it.
    m_search->setEnabled(!running);
}

void MainWindow::clearRows()
{
    m_rows->clear();
}

void MainWindow::appendRows(std::span<const ResultRow> rows)
{
    m_rows->appendRows(rows);
}

void MainWindow::followFieldTexts(const std::function<void(InputField field, const QString& text)>& changed)
{
    // Each field is paired with its InputField so that the connected lambda can report which field
    // changed.
    const std::pair<InputField, QLineEdit*> fields[] = {{InputField::Keyword, m_keyword},
                                                        {InputField::Seller, m_seller}};
    for (const auto& followed : fields) {
        const InputField field = followed.first;
        // changed is called at once with the current text, before any change is connected.
        changed(field, followed.second->text());
        // The lambda keeps its own copies of changed and field, so the caller's function need not
        // outlive this call; the window as context ends the connection when it is destroyed.
        connect(followed.second, &QLineEdit::textChanged, this,
                [changed, field](const QString& text) { changed(field, text); });
    }
}

} // namespace torvash
