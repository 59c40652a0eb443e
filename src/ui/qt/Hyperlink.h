// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

#include <functional>

namespace torvash {

/** The hyperlink: black, red under the pointer, black again once followed; a pointing hand; a left
 *  press follows it. */
class Hyperlink final : public QLabel
{
public:
    Hyperlink(const QString& caption, QWidget* parent, std::function<void()> follow);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setColor(const QColor& color);

    std::function<void()> m_follow;
};

} // namespace torvash
