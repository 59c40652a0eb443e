// SPDX-License-Identifier: MIT
#include "ui/qt/ResultTableModel.h"

#include "run/SearchRun.h"
#include "text/qt/GbkText.h"

#include <QColor>
#include <QFont>

namespace torvash {

const QColor ResultTableModel::kFoundBackground(0xDF, 0xF2, 0xD8);
const QColor ResultTableModel::kFailedText(0xB0, 0x1C, 0x1C);

namespace {

QString pageCell(int32_t page)
{
    return decodeGbk(pageNumberCell(page));
}

QString toolTipOf(const ResultRow& row)
{
    switch (row.status) {
    case RowStatus::Found:
        return QString::fromUtf8("第 %1 页，本页第 %2 个，总第 %3 个")
            .arg(pageCell(row.pageNumber))
            .arg(row.position)
            .arg(row.rank);
    case RowStatus::Failed:
    case RowStatus::Empty:
        return QString::fromUtf8("第 %1 页：").arg(pageCell(row.pageNumber)) + decodeGbk(row.title);
    case RowStatus::Absent:
    case RowStatus::Unlisted:
        return {};
    }
    return {};
}

} // namespace

int ResultTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return {};
    const ResultRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return decodeGbk(row.cell(index.column()));
    case Qt::ToolTipRole:
        return toolTipOf(row);
    case Qt::BackgroundRole:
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
    static const QString headers[kColumns] = {QString::fromUtf8("页数"), QString::fromUtf8("宝贝名称"),
                                              QString::fromUtf8("宝贝链接")};
    return section >= 0 && section < kColumns ? QVariant(headers[section]) : QVariant();
}

void ResultTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ResultTableModel::appendRow(const ResultRow& row)
{
    appendRows(std::span(&row, 1));
}

void ResultTableModel::appendRows(std::span<const ResultRow> rows)
{
    if (rows.empty())
        return;
    const auto first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

Text ResultTableModel::cell(int32_t row, int32_t column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || column < 0 || column >= kColumns)
        return {};
    return m_rows[static_cast<size_t>(row)].cell(column);
}

} // namespace torvash
