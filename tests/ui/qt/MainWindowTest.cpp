// SPDX-License-Identifier: MIT
// The window as the program shows it: its controls, how the result list follows the window's size, and
// the keys and header presses it handles or leaves alone.
#include "ui/qt/WindowTestSupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

namespace torvash {
namespace {

using namespace std::chrono_literals;

/** Every control but the list, which alone follows the window's size. */
constexpr const char* kFixedControls[] = {"标签1", "编辑框1", "标签2", "编辑框2", "按钮1", "超级链接框1"};

// Drives the real main window through Qt Test. It shows the window, finds its controls by object
// name and checks their places, texts and focus. It then minimises, maximises, types, presses keys
// and clicks the header, letting events run between steps with spinUntil and spinFor. The fixture
// holds the list's expected place as one rule, left 1 and top 32 with width less 2 and height less
// 33, so every size the window takes is checked the same way. The last test grabs the hyperlink's
// pixels to see its hover colour.
class MainWindowTest : public WindowTest
{
protected:
    // Keyed by control name, so two maps are equal only when every fixed control keeps its exact
    // geometry.
    std::map<QString, QRect> fixedControlPlaces() const
    {
        std::map<QString, QRect> places;
        for (const char* name : kFixedControls)
            places[utf8(name)] = control<QWidget>(name)->geometry();
        return places;
    }

    /** Left 1, top 32, the client area's width less 2 and height less 33, never below 0; a minimised
     *  window's client area is 0 x 0. */
    void expectListFitsClientArea() const
    {
        const QSize client = m_window->isMinimized() ? QSize(0, 0) : m_window->size();
        // A 586 x 361 client gives 1, 32, 584 x 328; a 0 x 0 client gives 0 x 0 at the same
        // corner.
        EXPECT_EQ(list()->geometry(),
                  QRect(1, 32, std::max(client.width() - 2, 0), std::max(client.height() - 33, 0)))
            << "client area " << client.width() << "x" << client.height();
    }
};

TEST_F(MainWindowTest, ListFitsTheClientAreaRightAfterShowNotItsStoredPlace)
{
    showWindow();

    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Torvash"));
    EXPECT_EQ(m_window->size(), QSize(586, 361));
    // The unfitted place differs from the fitted one only in its left edge, so this inequality
    // shows that the fitting ran after show.
    EXPECT_NE(list()->geometry(), QRect(0, 32, 584, 328));
    expectListFitsClientArea();
}

TEST_F(MainWindowTest, ListFollowsMinimiseMaximiseAndRestoreWhileTheOtherControlsStay)
{
    showWindow();
    const std::map<QString, QRect> fixedPlaces = fixedControlPlaces();

    m_window->showMinimized();
    // Each state change is awaited before measuring, since the window system applies it through
    // later events.
    ASSERT_TRUE(spinUntil([this] { return m_window->isMinimized(); }, kPatience));
    {
        SCOPED_TRACE("minimised");
        expectListFitsClientArea();
        EXPECT_EQ(fixedControlPlaces(), fixedPlaces);
    }

    m_window->showMaximized();
    ASSERT_TRUE(spinUntil([this] { return m_window->isMaximized(); }, kPatience));
    // The short spin lets the resize that follows maximising reach the list before it is measured.
    spinFor(20ms);
    {
        SCOPED_TRACE("maximised");
        // The fixed size must give way, or the list could not grow.
        EXPECT_GT(m_window->width(), 586);
        EXPECT_GT(m_window->height(), 361);
        expectListFitsClientArea();
        EXPECT_EQ(fixedControlPlaces(), fixedPlaces);
    }

    m_window->showNormal();
    ASSERT_TRUE(
        spinUntil([this] { return !m_window->isMaximized() && !m_window->isMinimized(); }, kPatience));
    spinFor(20ms);
    {
        SCOPED_TRACE("restored");
        EXPECT_EQ(m_window->size(), QSize(586, 361));
        expectListFitsClientArea();
        EXPECT_EQ(fixedControlPlaces(), fixedPlaces);
        // The border cannot be dragged to another size again.
        EXPECT_EQ(m_window->minimumSize(), QSize(586, 361));
        EXPECT_EQ(m_window->maximumSize(), QSize(586, 361));
    }
}

struct ControlCase
{
    const char* id;
    const char* name;
    const QMetaObject* kind;
    QRect place;
    const char* text; // nullptr for the list, which has none
    bool tabStop;
};

void PrintTo(const ControlCase& control, std::ostream* out)
{
    *out << control.id;
}

class ControlTest : public MainWindowTest, public ::testing::WithParamInterface<ControlCase>
{};

TEST_P(ControlTest, StandsInItsPlaceWithItsStartingText)
{
    const ControlCase& expected = GetParam();
    showWindow();

    const QWidget* widget = control<QWidget>(expected.name);
    ASSERT_NE(widget, nullptr);
    // inherits also accepts subclasses, so a widget derived from the expected kind passes.
    EXPECT_TRUE(widget->metaObject()->inherits(expected.kind)) << widget->metaObject()->className();
    EXPECT_EQ(widget->geometry(), expected.place);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isEnabled());
    // Only the TabFocus bit is compared; other focus reasons are not checked.
    EXPECT_EQ((widget->focusPolicy() & Qt::TabFocus) != 0, expected.tabStop);
    if (expected.text != nullptr) {
        // The expected labels, fields and button all have a text property, read here through Qt's
        // property system.
        EXPECT_EQ(widget->property("text").toString(), utf8(expected.text));
    }
}

// The list's place is the fitted one of a client area of 586 x 361.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlTest,
    ::testing::Values(
        ControlCase{"KeywordCaption", "标签1", &QLabel::staticMetaObject, {4, 5, 46, 24}, "关键词：", false},
        ControlCase{"KeywordField", "编辑框1", &QLineEdit::staticMetaObject, {55, 1, 120, 30}, "", true},
        ControlCase{"SellerCaption", "标签2", &QLabel::staticMetaObject, {187, 6, 44, 24}, "旺旺名：", false},
        ControlCase{"SellerField", "编辑框2", &QLineEdit::staticMetaObject, {236, 1, 120, 30}, "", true},
        ControlCase{"SearchButton", "按钮1", &QPushButton::staticMetaObject, {359, 1, 67, 29}, "查找", true},
        ControlCase{
            "Hyperlink", "超级链接框1", &QLabel::staticMetaObject, {427, 5, 73, 24}, "Morvale", false},
        ControlCase{
            "ResultList", "超级列表框1", &QTreeView::staticMetaObject, {1, 32, 584, 328}, nullptr, true}),
    [](const auto& info) { return std::string(info.param.id); });

TEST_F(MainWindowTest, FieldsShowTheirTextCentred)
{
    showWindow();
    for (const char* name : {"编辑框1", "编辑框2"}) {
        SCOPED_TRACE(name);
        QLineEdit* field = control<QLineEdit>(name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->alignment(), Qt::AlignCenter);
        // Typing checks that new text does not reset the centring.
        QTest::keyClicks(field, QStringLiteral("typed"));
        EXPECT_EQ(field->text(), QStringLiteral("typed"));
        EXPECT_EQ(field->alignment(), Qt::AlignCenter);
    }
}

TEST_F(MainWindowTest, ListShowsThreeFixedColumnsAndSelectsOneWholeRow)
{
    showWindow();
    const QTreeView* view = list();
    ASSERT_NE(view, nullptr);

    ASSERT_EQ(rows()->columnCount(), 3);
    const char* const headers[] = {"页数", "宝贝名称", "宝贝链接"};
    // Section widths in pixels; the three sum to 570, less than the list's 584.
    const int widths[] = {50, 300, 220};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(rows()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  utf8(headers[column]));
        EXPECT_EQ(view->header()->sectionSize(column), widths[column]);
    }
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(view->isSortingEnabled());
    EXPECT_FALSE(view->header()->sectionsMovable());
    EXPECT_FALSE(view->header()->isSortIndicatorShown());
}

struct KeyCase
{
    const char* id;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

/** Keys that leave the window open, tried in turn before the Esc that closes it. */
constexpr KeyCase kKeysKeepingTheWindowOpen[] = {
    {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier},    {"Ctrl+Esc", Qt::Key_Escape, Qt::ControlModifier},
    {"Alt+Esc", Qt::Key_Escape, Qt::AltModifier},        {"Enter", Qt::Key_Return, Qt::NoModifier},
    {"Keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}, {"F1", Qt::Key_F1, Qt::NoModifier},
};

struct FocusCase
{
    const char* id;
    const char* control;
};

void PrintTo(const FocusCase& focus, std::ostream* out)
{
    *out << focus.id;
}

class KeyTest : public MainWindowTest, public ::testing::WithParamInterface<FocusCase>
{};

TEST_P(KeyTest, OnlyAPlainEscClosesTheWindow)
{
    int searches = 0;
    int closings = 0;
    m_window->setSearchStarter([&] { ++searches; });
    m_window->setClosingStep([&] { ++closings; });
    // A row gives the list something to act on when the list holds focus.
    addRow("001", kTitleOne, "//item.demo.test/1");
    showWindow();
    QWidget* target = control<QWidget>(GetParam().control);
    ASSERT_NE(target, nullptr);
    target->setFocus(Qt::OtherFocusReason);

    for (const KeyCase& key : kKeysKeepingTheWindowOpen) {
        SCOPED_TRACE(key.id);
        // Each key is sent only once the target holds focus again, so every key reaches the same
        // control.
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == target; }, kPatience));
        QTest::keyClick(target, key.key, key.modifiers);
        // The 5 ms spin lets any close or search that the key triggers run before the checks.
        spinFor(5ms);
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_EQ(closings, 0);
        EXPECT_EQ(searches, 0) << "the button is no default button";
    }

    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == target; }, kPatience));
    // Only the plain Esc closes: it hides the window and runs the closing step once, still without
    // a search.
    QTest::keyClick(target, Qt::Key_Escape);
    spinFor(5ms);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(searches, 0);
}

INSTANTIATE_TEST_SUITE_P(Focus, KeyTest,
                         ::testing::Values(FocusCase{"List", "超级列表框1"},
                                           FocusCase{"KeywordField", "编辑框1"},
                                           FocusCase{"SellerField", "编辑框2"}, FocusCase{"Button", "按钮1"}),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(MainWindowTest, HeaderPressChangesNeitherTheRowOrderNorTheRows)
{
    showWindow();
    // Out of order on every column, so that any sorting would show.
    addRow("003", kTitleTwo, "//item.demo.test/b");
    addRow("001", kTitleThree, "//item.demo.test/c");
    addRow("", kTitleOne, "//item.demo.test/a");
    // The cells in model order, row by row; any sorting or rewriting of the model would change
    // this list.
    const auto shown = [this] {
        std::vector<QString> cells;
        for (int row = 0; row < rows()->rowCount(); ++row)
            for (int column = 0; column < 3; ++column)
                cells.push_back(rows()->index(row, column).data().toString());
        return cells;
    };
    const std::vector<QString> before = shown();
    std::vector<int> topsBefore;
    // On-screen tops of the rows; a sort done in the view alone, without changing the model, would
    // move these.
    for (int row = 0; row < 3; ++row)
        topsBefore.push_back(list()->visualRect(rows()->index(row, 0)).top());
    ASSERT_TRUE(std::is_sorted(topsBefore.begin(), topsBefore.end()));

    QHeaderView* header = list()->header();
    // pressed proves the clicks reached the header; the model spies count signals that a sort,
    // reset or edit would emit.
    QSignalSpy pressed(header, &QHeaderView::sectionPressed);
    QSignalSpy layoutChanged(rows(), &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(rows(), &QAbstractItemModel::modelReset);
    QSignalSpy moved(rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy dataChanged(rows(), &QAbstractItemModel::dataChanged);
    // Two presses per column, so each column is pressed once in each of the header's alternating
    // sort orders.
    for (int column = 0; column < 3; ++column)
        for (int press = 0; press < 2; ++press) {
            // Section positions are in viewport coordinates, matching the header's viewport, which
            // receives the click.
            const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
        }
    spinFor(10ms);

    ASSERT_EQ(pressed.count(), 6) << "the presses did not reach the header";
    EXPECT_EQ(shown(), before);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list()->visualRect(rows()->index(row, 0)).top(), topsBefore[static_cast<size_t>(row)]);
    // The header keeps a sort order of its own for every press; it must stay hidden and unused.
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(layoutChanged.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(dataChanged.count(), 0);
    // No press selects a row, so the selection stays at -1.
    EXPECT_EQ(m_window->SelectedResultRow(), -1);
}

} // namespace
} // namespace torvash

namespace torvash {
namespace {

/** How many of the widget's pixels, as it paints itself now, are more red than anything else. */
int reddishPixels(QWidget* widget)
{
    // grab renders the widget as it would show now, including any hover colour.
    const QImage picture = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Only strongly red pixels count, with red above 150 and green and blue below 100, so
            // grey text and its soft edges do not.
            count += pixel.red() > 150 && pixel.green() < 100 && pixel.blue() < 100 ? 1 : 0;
        }
    return count;
}

TEST_F(MainWindowTest, TheHyperlinkTurnsRedUnderThePointerAndBackWhenItLeaves)
{
    showWindow();
    auto* hyperlink = control<QLabel>("超级链接框1");
    ASSERT_NE(hyperlink, nullptr);
    QTest::mouseMove(m_window.get(), QPoint(5, 200)); // somewhere else first
    // Away from the pointer the caption has no red pixels, which is the baseline for the checks
    // below.
    ASSERT_EQ(reddishPixels(hyperlink), 0);

    QTest::mouseMove(hyperlink, hyperlink->rect().center());
    // The colour change needs a repaint, so the test waits for it instead of checking at once.
    EXPECT_TRUE(spinUntil([&] { return reddishPixels(hyperlink) > 0; }, kPatience))
        << "the caption is not drawn red under the pointer";

    QTest::mouseMove(m_window.get(), QPoint(5, 200));
    EXPECT_TRUE(spinUntil([&] { return reddishPixels(hyperlink) == 0; }, kPatience));
}

} // namespace
} // namespace torvash
