// SPDX-License-Identifier: MIT
#include "ui/qt/RankChartView.h"

#include "ui/TrackerView.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace torvash {

namespace {

constexpr double kMarkRadius = 3.0;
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
    painter.fillRect(QRectF(plot.left(), scene.bandY - 5, plot.width(), 10), colourOf(kNotInPagesBand));
    painter.setPen(QPen(colourOf(kGridLine), 1));
    for (const ChartTick& tick : scene.rankTicks)
        painter.drawLine(QPointF(plot.left(), tick.at), QPointF(plot.right(), tick.at));
    for (const ChartTick& tick : scene.timeTicks)
        painter.drawLine(QPointF(tick.at, plot.top()), QPointF(tick.at, plot.bottom()));

    painter.setPen(colourOf(kAxisText));
    const QFontMetricsF metrics(painter.font());
    for (const ChartTick& tick : scene.rankTicks) {
        const QString label = QString::fromStdString(tick.label);
        painter.drawText(
            QPointF(plot.left() - metrics.horizontalAdvance(label) - 6, tick.at + metrics.ascent() / 2 - 1),
            label);
    }
    for (const ChartTick& tick : scene.timeTicks) {
        const QString label = QString::fromStdString(tick.label);
        painter.drawText(
            QPointF(tick.at - metrics.horizontalAdvance(label) / 2, scene.bandY + 8 + metrics.ascent()),
            label);
    }
}

void paintMark(QPainter& painter, const ChartScene::Mark& mark, const QColor& colour)
{
    const QPointF at = pointOf(mark.at);
    switch (mark.kind) {
    case ChartScene::MarkKind::Ranked:
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(at, kMarkRadius, kMarkRadius);
        break;
    case ChartScene::MarkKind::NotInPages:
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, kMarkRadius, kMarkRadius);
        break;
    case ChartScene::MarkKind::Failed:
        painter.setPen(QPen(colourOf(kFailedMark), 1.5));
        painter.drawLine(at + QPointF(-kFailedMarkHalf, -kFailedMarkHalf),
                         at + QPointF(kFailedMarkHalf, kFailedMarkHalf));
        painter.drawLine(at + QPointF(-kFailedMarkHalf, kFailedMarkHalf),
                         at + QPointF(kFailedMarkHalf, -kFailedMarkHalf));
        break;
    }
}

} // namespace

void paintRankChart(QPainter& painter, const ChartScene& scene, const std::vector<ChartSeries>& series)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintAxes(painter, scene);
    // Competitors first, so that the user's shop is drawn over them.
    for (int pass = 0; pass < 2; ++pass) {
        const bool userShop = pass == 1;
        for (const ChartScene::Line& line : scene.lines) {
            if (series[line.series].userShop != userShop)
                continue;
            QPolygonF points;
            for (const ChartPoint& point : line.points)
                points << pointOf(point);
            painter.setPen(QPen(colourOf(seriesColour(line.series)),
                                userShop ? kUserShopLineWidth : kCompetitorLineWidth, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(points);
        }
        for (const ChartScene::Mark& mark : scene.marks) {
            if (series[mark.series].userShop == userShop)
                paintMark(painter, mark, colourOf(seriesColour(mark.series)));
        }
    }
    painter.restore();
}

RankChartView::RankChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rankChart"));
    setMinimumHeight(180);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RankChartView::show(std::vector<ChartSeries> series, LayOut layOut)
{
    m_message.clear();
    m_series = std::move(series);
    m_layOut = std::move(layOut);
    layOutAgain();
}

void RankChartView::showMessage(const QString& message)
{
    m_message = message;
    m_series.clear();
    m_layOut = nullptr;
    m_scene = {};
    update();
}

void RankChartView::layOutAgain()
{
    if (m_layOut)
        m_scene = m_layOut(width(), height());
    update();
}

void RankChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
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
    const int64_t hit =
        m_scene.hitAt({static_cast<double>(help->pos().x()), static_cast<double>(help->pos().y())});
    if (hit < 0) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(),
                           QString::fromStdString(m_scene.hitAreas[static_cast<size_t>(hit)].tip), this);
    }
    return true;
}

} // namespace torvash
