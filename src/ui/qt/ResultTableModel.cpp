// SPDX-License-Identifier: MIT
#include "ui/qt/ResultTableModel.h"

#include "text/qt/GbkText.h"
#include "ui/MainWindowLayout.h"
#include "ui/qt/LayoutToQt.h"

#include <QColor>
#include <QFont>

namespace torvash {

// The colours are converted once and shared by every data() call.
const QColor ResultTableModel::kFoundBackground = colorOf(kFoundRowBackground);
const QColor ResultTableModel::kFailedText = colorOf(kFailedRowText);

int ResultTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no rows, which keeps the model a flat list.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const
{
    // An invalid index already has a row and a column of at least 0, so only the upper bounds are
    // checked.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return {};
    const ResultRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return decodeGbk(row.cell(index.column()));
    case Qt::ToolTipRole:
        return decodeGbk(rowTipText(row));
    case Qt::BackgroundRole:
        // Found rows get the background and the bold font; Failed and Empty rows the warning text
        // colour.
        return row.status == RowStatus::Found ? QVariant(kFoundBackground) : QVariant();
    case Qt::ForegroundRole:
        // A page without any listing is as much a warning as one that did not load.
        return row.status == RowStatus::Failed || row.status == RowStatus::Empty ? QVariant(kFailedText)
                                                                                 : QVariant();
    case Qt::FontRole: {
        if (row.status != RowStatus::Found)
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default:
        return {};
    }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Sections outside the column table have no title.
    return section >= 0 && section < kColumns
               ? QVariant(shownText(kResultColumns[static_cast<size_t>(section)].title))
               : QVariant();
}

void ResultTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ResultTableModel::appendRow(const ResultRow& row)
{
    // A single row goes through appendRows as a span of one.
    appendRows(std::span(&row, 1));
}

void ResultTableModel::appendRows(std::span<const ResultRow> rows)
{
    // An empty span returns early, since the insert range would end before it starts.
    if (rows.empty())
        return;
    const auto first = static_cast<int>(m_rows.size());
    // With 5 rows held and 3 appended, rows 5 to 7 are announced.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

Text ResultTableModel::cell(int32_t row, int32_t column) const
{
    // Out-of-range cells, row -1 included, give empty text.
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || column < 0 || column >= kColumns)
        return {};
    return m_rows[static_cast<size_t>(row)].cell(column);
}

} // namespace torvash
