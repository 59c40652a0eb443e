// SPDX-License-Identifier: MIT
// torvash-icon SVG FOLDER SIZE...: draws the icon at each size as FOLDER/SIZExSIZE/apps/torvash.png, the
// hicolor theme's layout.
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: torvash-icon SVG FOLDER SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(arguments[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "torvash-icon: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    for (const QString& size : arguments.mid(3)) {
        const int pixels = size.toInt();
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments[2], size);
        if (!QDir().mkpath(folder) || !image.save(folder + "/torvash.png")) {
            std::fprintf(stderr, "torvash-icon: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
