// SPDX-License-Identifier: MIT
#include "ui/qt/TrackerModels.h"

#include <QBrush>
#include <QColor>
#include <QPainter>

#include <algorithm>

namespace torvash {

namespace {

// Point codes for the two standings that have no rank. Real ranks are positive, so
// SparklineDelegate tells these apart by value: 0 is not in the pages and -1 is failed.
constexpr int kNotInPagesPoint = 0;
constexpr int kFailedPoint = -1;

// Builds an opaque QColor from the ChartColour's three channels.
QColor colourOf(ChartColour colour)
{
    return {colour.red, colour.green, colour.blue};
}

// One point per standing, in the trend's order, which the delegate draws from left to right.
QVariantList trendPoints(const std::vector<SellerStanding>& trend)
{
    QVariantList points;
    for (const SellerStanding& standing : trend) {
        switch (standing.standing) {
        case Standing::Ranked:
            points << standing.rank;
            break;
        case Standing::NotInPages:
            points << kNotInPagesPoint;
            break;
        case Standing::Failed:
            points << kFailedPoint;
            break;
        }
    }
    return points;
}

} // namespace

// A flat table: only the invisible root has rows.
int TrackerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TrackerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kTrackerColumnCount);
}

QVariant TrackerListModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects indexes that belong to another model or lie out of range, which keeps the
    // m_rows lookup below in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TrackerRow& line = m_rows[static_cast<size_t>(index.row())];
    // The column number is cast straight to TrackerColumn and used to index line.cells. The enum's
    // values must therefore follow the column order starting at 0.
    const auto column = static_cast<TrackerColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // The trend cell has no text; SparklineDelegate paints its content.
        return column == TrackerColumn::Trend
                   ? QVariant()
                   : QString::fromStdString(line.cells[static_cast<size_t>(column)]);
    case Qt::ToolTipRole:
        if (column == TrackerColumn::Rank && !line.tip.empty())
            return QString::fromStdString(line.tip);
        return {};
    case Qt::ForegroundRole:
        // On a failed line, only the rank and seller cells take the failure colour.
        if (line.failed && (column == TrackerColumn::Rank || column == TrackerColumn::Seller))
            return QBrush(colourOf(kFailedLineText));
        return {};
    case Qt::FontRole:
        if (line.userShop && column == TrackerColumn::Seller) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    // The id and user-shop roles answer on every column, so the window can read them from the
    // current index whichever cell it is. The trend role answers only on the trend column.
    case kTrackedIdRole:
        return QVariant::fromValue(line.trackedId);
    case kUserShopRole:
        return line.userShop;
    case kTrendRole:
        return column == TrackerColumn::Trend ? QVariant(trendPoints(line.trend)) : QVariant();
    default:
        return {};
    }
}

QVariant TrackerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(kTrackerColumnCount))
        return {};
    return QString::fromUtf8(kTrackerColumns[static_cast<size_t>(section)].caption);
}

void TrackerListModel::setRows(std::vector<TrackerRow> rows)
{
    // A reset rather than row inserts, because the whole list is replaced. Views lose their
    // current index on a reset, which showKeywords puts back afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TrackerListModel::firstRowOf(int64_t trackedId) const
{
    // Returns the first line whose id matches, since a keyword has one line per seller.
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [trackedId](const TrackerRow& row) {
        return row.trackedId == trackedId;
    });
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

void TrackerListModel::showChecking(int64_t trackedId, const std::string& text)
{
    // Only the keyword's first line gets the progress text. It overwrites the stored cell, so it
    // stays until the next setRows replaces the rows.
    const int first = firstRowOf(trackedId);
    if (first < 0)
        return;
    const auto column = static_cast<size_t>(TrackerColumn::LastCheck);
    m_rows[static_cast<size_t>(first)].cells[column] = text;
    const QModelIndex changed = index(first, static_cast<int>(column));
    // Signals only the one changed cell, for the display role.
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

int CheckTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.rows.size());
}

int CheckTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.captions.size());
}

QVariant CheckTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto row = static_cast<size_t>(index.row());
    const auto& cells = m_table.rows[row];
    // A row shorter than the captions shows empty cells for the columns it lacks.
    if (role == Qt::DisplayRole)
        return static_cast<size_t>(index.column()) < cells.size()
                   ? QString::fromStdString(cells[static_cast<size_t>(index.column())])
                   : QString();
    // failed is indexed by the same row as rows, so the two must have equal length.
    if (role == Qt::ForegroundRole && m_table.failed[row])
        return QBrush(colourOf(kFailedLineText));
    return {};
}

QVariant CheckTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(m_table.captions.size()))
        return {};
    return QString::fromStdString(m_table.captions[static_cast<size_t>(section)]);
}

void CheckTableModel::setTable(CheckTable table)
{
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

void SparklineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The styled background and selection are painted first, so the sparkline is drawn on top.
    QStyledItemDelegate::paint(painter, option, index);
    const QVariantList points = index.data(TrackerListModel::kTrendRole).toList();
    if (points.isEmpty())
        return;
    // lowest ends as the largest rank, at least 1, because 0 and -1 never raise it. For example,
    // points 3, 7 and 0 give lowest 7, so rank 1 sits at the top and rank 7 at the bottom.
    int lowest = 1;
    for (const QVariant& point : points)
        lowest = std::max(lowest, point.toInt());
    // Inset by 4 px on the sides and top and 6 px at the bottom. This leaves room for not-in-pages
    // dots drawn 3 px below the area.
    const QRectF area = QRectF(option.rect).adjusted(4, 4, -4, -6);
    const double step = points.size() > 1 ? area.width() / (points.size() - 1) : 0;
    const auto yOf = [&](int rank) {
        // When every rank is 1, all points sit at the top and the division by zero is avoided. For
        // example, with top 4, height 20 and lowest 5, rank 3 gives 4 + 20·2/4 = 14.
        return lowest <= 1 ? area.top() : area.top() + area.height() * (rank - 1) / (lowest - 1);
    };
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool userShop = index.data(TrackerListModel::kUserShopRole).toBool();
    // The user's shop line has its own colour; every other seller uses the first competitor
    // colour.
    painter->setPen(QPen(colourOf(userShop ? kUserShopLine : kCompetitorLines.front()), 1.5));
    QPolygonF run;
    // Flushes a run of consecutive ranked points: two or more become a polyline, and a single
    // point becomes a dot.
    const auto endRun = [&] {
        if (run.size() > 1)
            painter->drawPolyline(run);
        else if (run.size() == 1)
            painter->drawPoint(run.front());
        run.clear();
    };
    for (int i = 0; i < points.size(); ++i) {
        const int rank = points[i].toInt();
        const double x = points.size() > 1 ? area.left() + step * i : area.center().x();
        if (rank > 0) {
            run << QPointF(x, yOf(rank));
            continue;
        }
        // Any point that is not positive closes the current run. A failed check leaves a gap,
        // while not in the pages also adds a dot below the area.
        endRun();
        if (rank == kNotInPagesPoint) {
            painter->drawPoint(QPointF(x, area.bottom() + 3)); // below the last rank
        }
    }
    // Flushes the run still open after the last point.
    endRun();
    painter->restore();
}

} // namespace torvash
