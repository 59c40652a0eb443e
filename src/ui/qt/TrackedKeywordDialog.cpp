// SPDX-License-Identifier: MIT
#include "ui/qt/TrackedKeywordDialog.h"

#include "text/qt/GbkText.h"
#include "track/Schedule.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

namespace torvash {

namespace {

// Window titles. The constructor picks kEditTitle when it is given a keyword to edit and kAddTitle
// otherwise.
constexpr const char* kAddTitle = "\xE6\xB7\xBB\xE5\x8A\xA0\xE8\xBF\xBD\xE8\xB8\xAA";  // 添加追踪
constexpr const char* kEditTitle = "\xE7\xBC\x96\xE8\xBE\x91\xE8\xBF\xBD\xE8\xB8\xAA"; // 编辑追踪
// Form captions, in the order the constructor adds the rows: keyword, sellers, interval, then time
// of day.
constexpr const char* kKeywordCaption = "\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D";        // 关键词
constexpr const char* kSellersCaption = "\xE5\x8D\x96\xE5\xAE\xB6\xEF\xBC\x88\xE4\xBD\xA0\xE7\x9A\x84\xE5\xBA"
                                        "\x97\xE9\x93\xBA\xE5\x9C\xA8\xE5\x89\x8D"
                                        "\xEF\xBC\x8C\xE9\x80\x97\xE5\x8F\xB7\xE5\x88\x86\xE9\x9A\x94\xEF\xBC"
                                        "\x89"; // 卖家（你的店铺在前，逗号分隔）
constexpr const char* kEveryCaption = "\xE6\xA3\x80\xE6\x9F\xA5\xE9\x97\xB4\xE9\x9A\x94"; // 检查间隔
constexpr const char* kAtCaption = "\xE6\xAF\x8F\xE5\xA4\xA9\xE6\x97\xB6\xE5\x88\xBB\xEF\xBC\x88\xE5\x8F\xAF"
                                   "\xE7\xA9\xBA\xEF\xBC\x89"; // 每天时刻（可空）
// The messages refusal() can return. kNoKeyword is for a blank keyword, kNoSeller for no seller
// left after splitting, kNotGbk is followed by the refused character, kBadInterval and kBadTime
// are for parse failures, and kImpossible is for a schedule that isPossibleSchedule rejects.
constexpr const char* kNoKeyword =
    "\xE8\xAF\xB7\xE5\xA1\xAB\xE5\x86\x99\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D\xE3\x80\x82"; // 请填写关键词。
constexpr const char* kNoSeller = "\xE8\xAF\xB7\xE8\x87\xB3\xE5\xB0\x91\xE5\xA1\xAB\xE5\x86\x99\xE4\xB8\x80"
                                  "\xE4\xB8\xAA\xE5\x8D\x96\xE5\xAE\xB6"
                                  "\xE3\x80\x82"; // 请至少填写一个卖家。
constexpr const char* kNotGbk = "\xE8\xBF\x99\xE4\xB8\xAA\xE5\xAD\x97\xE7\xAC\xA6\xE6\x97\xA0\xE6\xB3\x95\xE7"
                                "\x94\xA8\xE4\xBA\x8E\xE6\x90\x9C"
                                "\xE7\xB4\xA2\xEF\xBC\x9A"; // 这个字符无法用于搜索：
constexpr const char* kBadInterval = "\xE6\xA3\x80\xE6\x9F\xA5\xE9\x97\xB4\xE9\x9A\x94\xE5\xBA\x94\xE5\x9C"
                                     "\xA8 15m \xE5\x88\xB0 90d \xE4\xB9\x8B"
                                     "\xE9\x97\xB4\xEF\xBC\x8C\xE5\xA6\x82 12h\xE3\x80\x81"
                                     "1d\xE3\x80\x81"
                                     "7d\xE3\x80\x82"; // 检查间隔应在 15m 到 90d 之间，如 12h、1d、7d。
constexpr const char* kBadTime =
    "\xE6\x97\xB6\xE5\x88\xBB\xE5\xBA\x94\xE5\x83\x8F 09:00\xE3\x80\x82"; // 时刻应像 09:00。
constexpr const char* kImpossible = "\xE6\x8C\x87\xE5\xAE\x9A\xE6\x97\xB6\xE5\x88\xBB\xE6\x97\xB6\xEF\xBC\x8C"
                                    "\xE9\x97\xB4\xE9\x9A\x94\xE5\xBF\x85"
                                    "\xE9\xA1\xBB\xE6\x98\xAF\xE6\x95\xB4\xE5\xA4\xA9\xE6\x88\x96\xE8\x83\xBD"
                                    "\xE6\x95\xB4\xE9\x99\xA4\xE4\xB8\x80"
                                    "\xE5\xA4\xA9\xE3\x80\x82"; // 指定时刻时，间隔必须是整天或能整除一天。

// Turns one of the UTF-8 byte constants above into a QString for captions and messages.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

/** The GBK form of a field's text, or the first character that has none. */
std::variant<Text, QString> gbkOf(const QString& text)
{
    // The whole text encodes, so the caller gets its bytes and the per-character search below is
    // skipped.
    if (std::optional<Text> gbk = encodeGbk(text))
        return std::move(*gbk);
    // By code point: a character beyond the BMP is two QChars, and half of it names nothing.
    for (const char32_t codePoint : text.toUcs4()) {
        // Each code point is tried on its own, so the result is the first character encodeGbk
        // refuses, taken whole. For example, if the third code point is refused, the first two
        // pass and the third is returned with both halves of a surrogate pair.
        const QString character = QString::fromUcs4(&codePoint, 1);
        if (!encodeGbk(character))
            return character;
    }
    // Reached only when the whole text fails but every single character encodes. The caller then
    // appends an empty QString to kNotGbk.
    return QString();
}

} // namespace

// m_tracked starts as a copy of the keyword being edited, or a default TrackedKeyword. refusal()
// overwrites only the four fields the form shows, so the id and any other fields carry through.
TrackedKeywordDialog::TrackedKeywordDialog(QWidget* parent, const std::optional<TrackedKeyword>& tracked)
    : QDialog(parent)
    , m_tracked(tracked.value_or(TrackedKeyword{}))
{
    setObjectName(QStringLiteral("trackedKeywordDialog"));
    setWindowTitle(utf8(tracked ? kEditTitle : kAddTitle));
    auto* form = new QFormLayout(this);
    m_keyword = new QLineEdit(decodeGbk(m_tracked.keyword), this);
    m_keyword->setObjectName(QStringLiteral("keywordField"));
    QStringList sellers;
    // Sellers are shown decoded and joined by ", ". refusal() splits on that comma, so reopening a
    // keyword gives back the same sellers in the same order.
    for (const Text& seller : m_tracked.sellers)
        sellers << decodeGbk(seller);
    m_sellers = new QLineEdit(sellers.join(QStringLiteral(", ")), this);
    m_sellers->setObjectName(QStringLiteral("sellersField"));
    m_every = new QComboBox(this);
    m_every->setObjectName(QStringLiteral("everyField"));
    // Editable, so any interval can be typed. The three items are only suggestions, and refusal()
    // parses whatever text is current.
    m_every->setEditable(true);
    m_every->addItems({QStringLiteral("12h"), QStringLiteral("1d"), QStringLiteral("7d")});
    // On an editable combo box, setCurrentText puts the text into the edit field even when it
    // matches none of the items.
    m_every->setCurrentText(QString::fromStdString(intervalText(m_tracked.everySeconds)));
    // An empty field means no time of day. refusal() leaves atMinute unset when the trimmed field
    // is empty.
    m_at = new QLineEdit(
        m_tracked.atMinute ? QString::fromStdString(timeOfDayText(*m_tracked.atMinute)) : QString(), this);
    m_at->setObjectName(QStringLiteral("atField"));
    m_at->setPlaceholderText(QStringLiteral("09:00"));
    form->addRow(utf8(kKeywordCaption), m_keyword);
    form->addRow(utf8(kSellersCaption), m_sellers);
    form->addRow(utf8(kEveryCaption), m_every);
    form->addRow(utf8(kAtCaption), m_at);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to the overridden accept(), which runs refusal() before closing. Cancel closes
    // without touching m_tracked.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setMinimumWidth(420);
}

std::optional<QString> TrackedKeywordDialog::refusal()
{
    // Works on a copy so that a refusal partway through leaves m_tracked unchanged. Only the
    // assignment at the end commits the entry.
    TrackedKeyword entered = m_tracked;
    const QString keyword = m_keyword->text().trimmed();
    if (keyword.isEmpty())
        return utf8(kNoKeyword);
    auto keywordGbk = gbkOf(keyword);
    if (const QString* character = std::get_if<QString>(&keywordGbk))
        return utf8(kNotGbk) + *character;
    entered.keyword = std::get<Text>(std::move(keywordGbk));

    entered.sellers.clear();
    // Sellers may be split by an ASCII comma, a fullwidth comma, an ideographic comma or a
    // newline. For example, "a，b、 c" gives "a", "b" and "c", and empty parts from doubled
    // separators are skipped. The pattern is static, so it is built once.
    static const QRegularExpression separators(QStringLiteral("[,\\x{FF0C}\\x{3001}\\n]"));
    for (const QString& part : m_sellers->text().split(separators)) {
        const QString seller = part.trimmed();
        if (seller.isEmpty())
            continue;
        auto sellerGbk = gbkOf(seller);
        if (const QString* character = std::get_if<QString>(&sellerGbk))
            return utf8(kNotGbk) + *character;
        entered.sellers.push_back(std::get<Text>(std::move(sellerGbk)));
    }
    if (entered.sellers.empty())
        return utf8(kNoSeller);

    // The trimmed text goes to parseInterval as UTF-8. A nullopt result is a refusal.
    const std::optional<int64_t> every = parseInterval(m_every->currentText().trimmed().toStdString());
    if (!every)
        return utf8(kBadInterval);
    entered.everySeconds = *every;
    // Cleared first, so emptying the field removes a time of day set earlier.
    entered.atMinute.reset();
    if (const QString at = m_at->text().trimmed(); !at.isEmpty()) {
        entered.atMinute = parseTimeOfDay(at.toStdString());
        if (!entered.atMinute)
            return utf8(kBadTime);
    }
    // Checked last, because it needs both the parsed interval and the optional time of day.
    if (!isPossibleSchedule(entered.everySeconds, entered.atMinute))
        return utf8(kImpossible);
    m_tracked = std::move(entered);
    return std::nullopt;
}

void TrackedKeywordDialog::accept()
{
    // A warning with the dialog's title is shown, and the dialog stays open with the fields as
    // entered, so the user can correct them and press OK again.
    if (const std::optional<QString> why = refusal()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), *why, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("refusalMessage"));
        box.exec();
        return;
    }
    QDialog::accept();
}

} // namespace torvash
