// SPDX-License-Identifier: MIT
#include "console/qt/QtConsoleText.h"

#include "text/qt/GbkText.h"

namespace torvash {

std::string QtConsoleText::utf8OfGbk(TextView gbk) const
{
    // Decodes the GBK bytes into a QString, then returns that string's UTF-8 form.
    return decodeGbk(gbk).toStdString();
}

std::optional<Text> QtConsoleText::gbkOfUtf8(std::string_view utf8) const
{
    // The QString is built from the view's data and length, since a string_view need not end in a
    // NUL.
    return encodeGbk(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

} // namespace torvash
