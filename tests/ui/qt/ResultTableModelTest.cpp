// SPDX-License-Identifier: MIT
// The result list's model under Qt's own model tester, through the changes a run makes.
#include "ui/qt/ResultTableModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvash {
namespace {

std::vector<std::string>* g_complaints = nullptr;

/** Keeps the tester's complaints instead of printing them, so that the test can fail on them. */
void keepComplaint(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && g_complaints != nullptr)
        g_complaints->push_back(message.toStdString());
}

TEST(ResultTableModelTest, KeepsQtsModelRulesWhileRowsComeAndAreCleared)
{
    std::vector<std::string> complaints;
    g_complaints = &complaints;
    const QtMessageHandler previous = qInstallMessageHandler(keepComplaint);

    ResultTableModel model;
    {
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.appendRow(ResultRow{.page = "001",
                                  .title = "a",
                                  .link = "//item/1",
                                  .status = RowStatus::Found,
                                  .position = 1,
                                  .rank = 1});
        model.appendRow(ResultRow{.page = "002",
                                  .title = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD", // 没有找到
                                  .status = RowStatus::Absent});
        model.appendRow(ResultRow{.page = "003", .status = RowStatus::Failed, .reason = "HTTP 503"});
        EXPECT_EQ(model.rowCount(), 3);
        model.clear();
        EXPECT_EQ(model.rowCount(), 0);
        model.clear(); // nothing to clear
        model.appendRow(ResultRow{.page = "001"});
        EXPECT_EQ(model.rowCount(), 1);
    }

    qInstallMessageHandler(previous);
    g_complaints = nullptr;
    EXPECT_TRUE(complaints.empty()) << complaints.front();
}

} // namespace
} // namespace torvash
