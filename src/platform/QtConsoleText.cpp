// SPDX-License-Identifier: MIT
#include "platform/QtConsoleText.h"

#include "platform/GbkText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace torvash {

std::string QtConsoleText::utf8OfGbk(TextView gbk) const
{
    return decodeGbk(gbk).toStdString();
}

std::optional<Text> QtConsoleText::gbkOfUtf8(std::string_view utf8) const
{
    return encodeGbk(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::optional<std::string> QtConsoleText::jsonObject(const std::vector<JsonField>& fields) const
{
    QJsonObject object;
    // QJsonObject::insert replaces a value already under the same name, so a later field with a
    // duplicate name wins.
    for (const JsonField& field : fields) {
        const QString name = QString::fromStdString(field.name);
        // A value that is not a string is read as the int64_t alternative and stored as a JSON
        // number.
        if (const auto* text = std::get_if<std::string>(&field.value))
            object.insert(name, QString::fromStdString(*text));
        else
            object.insert(name, static_cast<qint64>(std::get<int64_t>(field.value)));
    }
    // Compact output is a single line without added spaces or line breaks.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace torvash
