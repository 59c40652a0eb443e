// SPDX-License-Identifier: MIT
#pragma once

#include "ui/TrackerView.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace torvash {

/** The tracked keywords, a line per seller; the 走势 column's sparkline is drawn by SparklineDelegate
 *  from kTrendRole. */
class TrackerListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    /** The line's tracked keyword's id, on every cell. */
    static constexpr int kTrackedIdRole = Qt::UserRole + 1;
    /** The sparkline's points: a QVariantList of ranks, 0 for not in the pages, -1 for failed. */
    static constexpr int kTrendRole = Qt::UserRole + 2;
    /** Whether the line is the user's shop's, whose sparkline stands out. */
    static constexpr int kUserShopRole = Qt::UserRole + 3;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRows(std::vector<TrackerRow> rows);
    /** Shows a check under way on the keyword's first line, in place of its last check. */
    void showChecking(int64_t trackedId, const std::string& text);
    /** The first line of a keyword; -1 when it is not listed. */
    [[nodiscard]] int firstRowOf(int64_t trackedId) const;
    [[nodiscard]] const TrackerRow& row(int index) const { return m_rows[static_cast<size_t>(index)]; }

private:
    std::vector<TrackerRow> m_rows;
};

/** A keyword's checks, newest first, as checkTable() gives them. */
class CheckTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setTable(CheckTable table);

private:
    CheckTable m_table;
};

/** Draws a line's sparkline: its latest checks left to right, rank 1 at the top, a failed check a gap. */
class SparklineDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace torvash
