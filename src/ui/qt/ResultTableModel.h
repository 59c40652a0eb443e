// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunFrontEnd.h"
#include "ui/MainWindowLayout.h"

#include <QAbstractTableModel>

#include <span>
#include <vector>

namespace torvash {

/**
 * The result list's rows as the run handed them over: GBK byte texts, shown decoded, with found rows
 * marked and failed rows in a colour of their own, and a tooltip telling a found row's place and a
 * failed row's reason. No sorting.
 */
class ResultTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    static constexpr int kColumns = static_cast<int>(kResultColumns.size());
    static const QColor kFoundBackground;
    static const QColor kFailedText;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    void appendRow(const ResultRow& row);
    /** Rows added in one insertion, which the view lays out once. */
    void appendRows(std::span<const ResultRow> rows);
    /** The cell's bytes, whole; empty for a row or column that does not exist. */
    [[nodiscard]] Text cell(int32_t row, int32_t column) const;

private:
    std::vector<ResultRow> m_rows;
};

} // namespace torvash
