// SPDX-License-Identifier: MIT
#pragma once

#include "chart/RankChart.h"

#include <QWidget>

#include <functional>

class QPainter;

namespace torvash {

/** Paints a laid-out chart: the band and grid, the ticks' labels, each series' lines and marks. */
void paintRankChart(QPainter& painter, const ChartScene& scene, const std::vector<ChartSeries>& series);

/**
 * The rank chart of a keyword, laid out again whenever its size or its checks change, with the tip of
 * the mark under the pointer. `layOut` gives the scene for a surface of the widget's size.
 */
class RankChartView final : public QWidget
{
    Q_OBJECT

public:
    using LayOut = std::function<ChartScene(double width, double height)>;

    explicit RankChartView(QWidget* parent = nullptr);

    /** Shows the chart of `series`, or `message` instead when it is not empty. */
    void showChart(std::vector<ChartSeries> series, LayOut layOut);
    void showMessage(const QString& message);
    [[nodiscard]] const ChartScene& scene() const { return m_scene; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layOutAgain();

    std::vector<ChartSeries> m_series;
    LayOut m_layOut;
    ChartScene m_scene;
    QString m_message;
};

} // namespace torvash
