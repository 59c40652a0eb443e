// SPDX-License-Identifier: MIT
// The window program as the user starts it: its search is kept in the user's history, as the
// program puts the window, the stack and the history together.
#include "app/linux/WindowProgram.h"
#include "stack/HistoryStack.h"
#include "store/HistoryStore.h"
#include "support/TemporaryFolder.h"
#include "text/iconv/IconvText.h"
#include "ui/qt/WindowTestSupport.h"

#include <QLineEdit>

#include <cstdlib>

namespace torvash {
namespace {

const IconvUtf8Conversion kText;

TEST(WindowProgramTest, KeepsTheWindowsSearchInTheUsersHistoryAndEndsItWhenTheWindowCloses)
{
    // The user's files in a folder of the test's own. The search goes to the window's own site on
    // loopback; whether anything answers there or not, the window is closed while its run is under way
    // or after it has ended, and either way the check must be kept and ended.
    const TemporaryFolder home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    bool searched = false;
    int argc = 1;
    char program[] = "torvash";
    char* argv[] = {program, nullptr};
    const int code = runWindowProgram(argc, argv, [&](MainWindow& window) {
        QTimer::singleShot(0, &window, [&] {
            typeInto(window.findChild<QLineEdit*>(QStringLiteral("编辑框1")), utf8("茶叶"));
            typeInto(window.findChild<QLineEdit*>(QStringLiteral("编辑框2")), utf8("茶叶旗舰店"));
            auto* button = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
            QTest::mouseClick(button, Qt::LeftButton);
            searched = spinUntil([button] { return !button->isEnabled(); }, kPatience);
            spinFor(std::chrono::milliseconds(50)); // a page or a retry's wait
            window.close();
        });
    });
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(searched) << "the search did not start";

    const auto history = openHistoryStore(defaultHistoryFile(), kText);
    const std::vector<CheckRecord> checks = history->checks(CheckFilter{});
    ASSERT_EQ(checks.size(), 1U);
    const CheckRecord& check = checks.front();
    EXPECT_EQ(check.origin, CheckOrigin::Window);
    EXPECT_EQ(check.keyword, Text("\xB2\xE8\xD2\xB6")); // 茶叶
    ASSERT_EQ(check.sellers.size(), 1U);
    EXPECT_EQ(check.sellers[0].seller, Text("\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA")); // 茶叶旗舰店
    // Opening the history again marks a check its program left running as interrupted.
    EXPECT_NE(check.ending, CheckEnding::Interrupted);
    EXPECT_NE(check.ending, CheckEnding::Running);
    ASSERT_TRUE(check.endedAt.has_value());
    EXPECT_GE(*check.endedAt, check.startedAt);
}

} // namespace
} // namespace torvash
