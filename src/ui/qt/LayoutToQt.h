// SPDX-License-Identifier: MIT
#pragma once

#include "text/qt/GbkText.h"
#include "ui/MainWindowLayout.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

/*
 * The window's description in Qt's own types.
 */

namespace torvash {

inline QColor colorOf(Rgb rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

inline QRect rectOf(const Bounds& place)
{
    return QRect(place.left, place.top, place.width, place.height);
}

inline QSize sizeOf(Extent size)
{
    return QSize(size.width, size.height);
}

/** A text of the description as the window shows it. */
inline QString shownText(TextView gbk)
{
    return decodeGbk(gbk);
}

} // namespace torvash
