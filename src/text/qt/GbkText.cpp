// SPDX-License-Identifier: MIT
#include "text/qt/GbkText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace torvash {

namespace {

constexpr const char* kGbk = "GBK";

// Opening the platform's converter costs far more than a conversion, so each thread keeps one of each,
// reset for every conversion. A reset leaves the converter marked as failed once a character had no
// GBK form (and every later conversion would read as failed too), so a failed one is made afresh.
template <typename Converter> Converter& ready(std::optional<Converter>& converter)
{
    if (!converter || converter->hasError())
        converter.emplace(kGbk);
    else
        converter->resetState();
    return *converter;
}

QStringDecoder& decoder()
{
    thread_local std::optional<QStringDecoder> decoder;
    return ready(decoder);
}

QStringEncoder& encoder()
{
    thread_local std::optional<QStringEncoder> encoder;
    return ready(encoder);
}

Text textOf(const QByteArray& bytes)
{
    return Text(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

} // namespace

QString decodeGbk(TextView text)
{
    return decoder().decode(QByteArrayView(text.bytes().data(), static_cast<qsizetype>(text.bytes().size())));
}

std::optional<Text> encodeGbk(const QString& string)
{
    QStringEncoder& gbk = encoder();
    const QByteArray bytes = gbk.encode(string);
    if (gbk.hasError() || bytes.contains('\0'))
        return std::nullopt;
    return textOf(bytes);
}

Text encodeGbkLossy(const QString& string)
{
    return textOf(encoder().encode(string));
}

} // namespace torvash
