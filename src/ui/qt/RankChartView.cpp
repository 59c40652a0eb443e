// SPDX-License-Identifier: MIT
#include "ui/qt/RankChartView.h"

#include "ui/TrackerView.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace torvash {

namespace {

// Dots and squares fill a 6 x 6 box around the point.
constexpr double kMarkRadius = 3.0;
// Each arm of a failure cross reaches 3.5 pixels from the point, so the cross fills a 7 x 7
// square.
constexpr double kFailedMarkHalf = 3.5;

QColor colourOf(ChartColour colour)
{
    return {colour.red, colour.green, colour.blue};
}

QPointF pointOf(ChartPoint point)
{
    return {point.x, point.y};
}

void paintAxes(QPainter& painter, const ChartScene& scene)
{
    const QRectF plot(scene.plot.left, scene.plot.top, scene.plot.width, scene.plot.height);
    // The band is 10 pixels tall, centred on bandY across the plot's width, and is filled before
    // the grid so the grid lines lie over it.
    painter.fillRect(QRectF(plot.left(), scene.bandY - 5, plot.width(), 10), colourOf(kNotInPagesBand));
    painter.setPen(QPen(colourOf(kGridLine), 1));
    // Rank ticks give horizontal lines, time ticks vertical ones.
    for (const ChartTick& tick : scene.rankTicks)
        painter.drawLine(QPointF(plot.left(), tick.at), QPointF(plot.right(), tick.at));
    for (const ChartTick& tick : scene.timeTicks)
        painter.drawLine(QPointF(tick.at, plot.top()), QPointF(tick.at, plot.bottom()));

    painter.setPen(colourOf(kAxisText));
    const QFontMetricsF metrics(painter.font());
    for (const ChartTick& tick : scene.rankTicks) {
        const QString label = QString::fromStdString(tick.label);
        // Rank labels end 6 pixels left of the plot, with the baseline half an ascent below the
        // tick so the text sits centred on it.
        painter.drawText(
            QPointF(plot.left() - metrics.horizontalAdvance(label) - 6, tick.at + metrics.ascent() / 2 - 1),
            label);
    }
    for (const ChartTick& tick : scene.timeTicks) {
        const QString label = QString::fromStdString(tick.label);
        // Time labels are centred on their tick with the baseline 8 plus an ascent below bandY, so
        // the text's top lies 3 pixels under the band's lower edge.
        painter.drawText(
            QPointF(tick.at - metrics.horizontalAdvance(label) / 2, scene.bandY + 8 + metrics.ascent()),
            label);
    }
}

/**
 * Each series' marks, gathered so that each kind is drawn in one call: a chart of a thousand checks has
 * thousands of them. Ranked checks have round dots, failed ones a red x on the gap, and those that did
 * not see the seller a square on the band below the last rank.
 */
void paintMarks(QPainter& painter, const ChartScene& scene, size_t series, const QColor& colour)
{
    std::vector<QRectF> dots;
    std::vector<QRectF> squares;
    std::vector<QLineF> crosses;
    for (const ChartScene::Mark& mark : scene.marks) {
        // Every call scans all marks and keeps only those of this series.
        if (mark.series != series)
            continue;
        const QPointF at = pointOf(mark.at);
        const QRectF box(at.x() - kMarkRadius, at.y() - kMarkRadius, 2 * kMarkRadius, 2 * kMarkRadius);
        switch (mark.kind) {
        case ChartScene::MarkKind::Ranked:
            // Ranked checks get a dot only when the scene asks for dots on the lines.
            if (scene.dotsOnLines)
                dots.push_back(box);
            break;
        case ChartScene::MarkKind::NotInPages:
            squares.push_back(box);
            break;
        case ChartScene::MarkKind::Failed:
            crosses.emplace_back(at + QPointF(-kFailedMarkHalf, -kFailedMarkHalf),
                                 at + QPointF(kFailedMarkHalf, kFailedMarkHalf));
            crosses.emplace_back(at + QPointF(-kFailedMarkHalf, kFailedMarkHalf),
                                 at + QPointF(kFailedMarkHalf, -kFailedMarkHalf));
            break;
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Squares are drawn without antialiasing for crisp edges, dots with it; the crosses always
    // take the failure colour, whatever the series' colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawRects(squares.data(), static_cast<int>(squares.size()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QRectF& dot : dots)
        painter.drawEllipse(dot);
    painter.setPen(QPen(colourOf(kFailedMark), 1.5));
    painter.drawLines(crosses.data(), static_cast<int>(crosses.size()));
}

} // namespace

void paintRankChart(QPainter& painter, const ChartScene& scene, const std::vector<ChartSeries>& series)
{
    // The painter's state is saved and restored, so its pen, brush and hints are as the caller
    // left them.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintAxes(painter, scene);
    // Competitors first, so that the user's shop is drawn over them.
    for (int pass = 0; pass < 2; ++pass) {
        const bool userShop = pass == 1;
        for (const ChartScene::Line& line : scene.lines) {
            // line.series indexes series, so the scene has to be laid out from the same series.
            if (series[line.series].userShop != userShop)
                continue;
            QPolygonF points;
            for (const ChartPoint& point : line.points)
                points << pointOf(point);
            // Flat caps and bevel joins keep the line's ends and sharp turns from reaching past
            // its points.
            painter.setPen(QPen(colourOf(seriesColour(line.series)),
                                userShop ? kUserShopLineWidth : kCompetitorLineWidth, Qt::SolidLine,
                                Qt::FlatCap, Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(points);
        }
        for (size_t s = 0; s < series.size(); ++s) {
            if (series[s].userShop == userShop)
                paintMarks(painter, scene, s, colourOf(seriesColour(s)));
        }
    }
    painter.restore();
}

RankChartView::RankChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rankChart"));
    setMinimumHeight(180);
    // paintEvent fills the whole widget white itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RankChartView::showChart(std::vector<ChartSeries> series, LayOut layOut)
{
    // Clearing the message lets paintEvent draw the chart.
    m_message.clear();
    m_series = std::move(series);
    m_layOut = std::move(layOut);
    layOutAgain();
}

void RankChartView::showMessage(const QString& message)
{
    m_message = message;
    m_series.clear();
    // With no layout, layOutAgain keeps the empty scene and paintEvent draws only the message.
    m_layOut = nullptr;
    m_scene = {};
    update();
}

void RankChartView::layOutAgain()
{
    // The layout is called with the widget's size in pixels, and the view repaints either way.
    if (m_layOut)
        m_scene = m_layOut(width(), height());
    update();
}

void RankChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A message, when set, is drawn alone, wrapped and centred 12 pixels inside the edges.
    if (!m_message.isEmpty()) {
        painter.setPen(colourOf(kAxisText));
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    if (m_layOut)
        paintRankChart(painter, m_scene, m_series);
}

void RankChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutAgain();
}

bool RankChartView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // hitAt gives an index into hitAreas, or a negative value when no mark is under the pointer.
    const int64_t hit =
        m_scene.hitAt({static_cast<double>(help->pos().x()), static_cast<double>(help->pos().y())});
    if (hit < 0) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(),
                           QString::fromStdString(m_scene.hitAreas[static_cast<size_t>(hit)].tip), this);
    }
    // Every tooltip event is consumed here.
    return true;
}

} // namespace torvash
