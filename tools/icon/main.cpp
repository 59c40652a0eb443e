// SPDX-License-Identifier: MIT
// torvash-icon SVG FOLDER SIZE...: draws the icon at each size as FOLDER/SIZExSIZE/apps/torvash.png, the
// hicolor theme's layout.
// torvash-icon --ico SVG FILE SIZE...: draws it at each size into one Windows icon file, each size a PNG
// image of its own, as Windows reads icons since Vista.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

QImage drawn(QSvgRenderer& svg, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image;
}

bool writeThemeFolders(QSvgRenderer& svg, const QString& root, const QStringList& sizes)
{
    for (const QString& size : sizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root, size);
        if (!QDir().mkpath(folder) || !drawn(svg, size.toInt()).save(folder + "/torvash.png")) {
            std::fprintf(stderr, "torvash-icon: cannot write %s\n", qPrintable(folder));
            return false;
        }
    }
    return true;
}

void appendLittleEndian16(QByteArray& bytes, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

void appendLittleEndian32(QByteArray& bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

/** An icon file: its header, one directory entry per image, then the images as PNG. */
bool writeIconFile(QSvgRenderer& svg, const QString& file, const QStringList& sizes)
{
    constexpr int kHeaderSize = 6;
    constexpr int kEntrySize = 16;
    QList<QByteArray> images;
    for (const QString& size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (size.toInt() < 1 || size.toInt() > 256 || !drawn(svg, size.toInt()).save(&buffer, "PNG")) {
            std::fprintf(stderr, "torvash-icon: cannot draw the size %s\n", qPrintable(size));
            return false;
        }
        images.append(png);
    }
    QByteArray icon;
    appendLittleEndian16(icon, 0); // reserved
    appendLittleEndian16(icon, 1); // an icon, not a cursor
    appendLittleEndian16(icon, static_cast<quint16>(images.size()));
    quint32 offset = kHeaderSize + kEntrySize * images.size();
    for (qsizetype index = 0; index < images.size(); ++index) {
        const int pixels = sizes[index].toInt();
        icon.append(static_cast<char>(pixels == 256 ? 0 : pixels)); // 0 stands for 256
        icon.append(static_cast<char>(pixels == 256 ? 0 : pixels));
        icon.append(char(0));           // no palette
        icon.append(char(0));           // reserved
        appendLittleEndian16(icon, 1);  // colour planes
        appendLittleEndian16(icon, 32); // bits per pixel
        appendLittleEndian32(icon, static_cast<quint32>(images[index].size()));
        appendLittleEndian32(icon, offset);
        offset += static_cast<quint32>(images[index].size());
    }
    for (const QByteArray& image : images)
        icon.append(image);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(icon) != icon.size()) {
        std::fprintf(stderr, "torvash-icon: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = QGuiApplication::arguments();
    const bool iconFile = arguments.size() > 1 && arguments[1] == QStringLiteral("--ico");
    if (iconFile)
        arguments.removeAt(1);
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: torvash-icon [--ico] SVG FOLDER|FILE SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(arguments[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "torvash-icon: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    const bool written = iconFile ? writeIconFile(svg, arguments[2], arguments.mid(3))
                                  : writeThemeFolders(svg, arguments[2], arguments.mid(3));
    return written ? 0 : 1;
}
