// SPDX-License-Identifier: MIT
#include "ui/qt/WebAddress.h"

#include "fetch/Address.h"
#include "text/qt/GbkText.h"

namespace torvash {

std::optional<QUrl> webAddressOf(TextView address)
{
    QString candidate = decodeGbk(address).trimmed();
    if (candidate.isEmpty() || candidate.contains(QChar('\n')) || candidate.contains(QChar('\r')))
        return std::nullopt;
    if (candidate.startsWith(QStringLiteral("//")))
        candidate.prepend(QStringLiteral("http:"));
    else if (!candidate.contains(QStringLiteral("://")))
        candidate.prepend(QStringLiteral("http://"));
    const QUrl url(candidate, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // A user name before the host ("localhost@127.0.0.1") makes the browser go to a host other than
    // the one the address seems to name, and hand it credentials made up by the page.
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> searchPageUrlOf(TextView address)
{
    const std::optional<std::string> encoded = requestedAddress(address);
    if (!encoded)
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(*encoded), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace torvash
