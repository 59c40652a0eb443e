// SPDX-License-Identifier: MIT
#include "ui/qt/Hyperlink.h"

#include "ui/qt/LayoutToQt.h"

#include <QMouseEvent>

namespace torvash {

Hyperlink::Hyperlink(const QString& caption, QWidget* parent, std::function<void()> follow)
    : QLabel(caption, parent)
    , m_follow(std::move(follow))
{
    setAlignment(Qt::AlignCenter);
    // On the window's button-face background a label would draw with the button's text colour, and the
    // colour set below would never show.
    setForegroundRole(QPalette::WindowText);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setColor(colorOf(kHyperlinkText));
}

void Hyperlink::enterEvent(QEnterEvent* event)
{
    setColor(colorOf(kHyperlinkHoverText));
    QLabel::enterEvent(event);
}

void Hyperlink::leaveEvent(QEvent* event)
{
    setColor(colorOf(kHyperlinkText));
    QLabel::leaveEvent(event);
}

void Hyperlink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_follow();
}

void Hyperlink::setColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

} // namespace torvash
