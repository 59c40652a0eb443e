// SPDX-License-Identifier: MIT
#include "console/ConsoleFrontEnd.h"

#include "platform/GbkText.h"
#include "run/SearchRun.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace torvash {

namespace {

constexpr int kPageWidth = 5;
constexpr int kRankWidth = 7;
constexpr int kTitleWidth = 48;

/** Columns a character takes in a terminal: two for the wide East Asian ones. */
int columnsOf(char32_t c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

/** Characters a terminal acts on rather than shows: C0 and C1 controls (escape sequences, line ends),
 *  and those that reorder or break the text around them. */
bool actsOnTheTerminal(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/** Page text as a terminal may show it: every character that would act on the terminal written as a
 *  visible escape instead. */
QString shownSafely(const QString& text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (actsOnTheTerminal(c))
            out += c <= 0xFF ? QString::asprintf("\\x%02X", static_cast<unsigned>(c))
                             : QString::asprintf("\\u%04X", static_cast<unsigned>(c));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

/** The text cut to `width` columns (with "…" where cut) and padded with spaces to them. */
QString fitted(const QString& text, int width)
{
    const QList<uint> characters = text.toUcs4();
    int used = 0;
    for (const uint c : characters)
        used += columnsOf(c);
    QString out;
    if (used <= width) {
        out = text;
    } else {
        used = 0;
        for (const uint c : characters) {
            if (used + columnsOf(c) > width - 1)
                break;
            used += columnsOf(c);
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        }
        out += QChar(0x2026);
        ++used;
    }
    return out + QString(width - used, QChar(' '));
}

QString statusName(RowStatus status)
{
    switch (status) {
    case RowStatus::Found:
        return QStringLiteral("found");
    case RowStatus::Absent:
        return QStringLiteral("absent");
    case RowStatus::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString pageCell(int32_t page)
{
    return decodeGbk(PageNumberCell(page));
}

} // namespace

ConsoleFrontEnd::ConsoleFrontEnd(Text keyword, Text seller, RowFormat format, QTextStream& out,
                                 QTextStream& err, bool showProgress)
    : m_keyword(std::move(keyword))
    , m_seller(std::move(seller))
    , m_format(format)
    , m_out(out)
    , m_err(err)
    , m_showProgress(showProgress)
{}

Text ConsoleFrontEnd::FieldText(InputField field)
{
    return field == InputField::Keyword ? m_keyword : m_seller;
}

void ConsoleFrontEnd::SetRunning(bool) {}

void ConsoleFrontEnd::ClearResultRows()
{
    const std::scoped_lock guard(m_lock);
    m_foundPages.clear();
    m_firstFound.reset();
}

void ConsoleFrontEnd::AddResultRow(const ResultRow& row)
{
    const std::scoped_lock guard(m_lock);
    if (row.status == RowStatus::Found) {
        if (m_foundPages.empty() || m_foundPages.back() != row.pageNumber)
            m_foundPages.push_back(row.pageNumber);
        if (!m_firstFound)
            m_firstFound = row;
    }
    printRow(row);
}

void ConsoleFrontEnd::ShowProgress(int32_t page)
{
    if (!m_showProgress)
        return;
    const std::scoped_lock guard(m_lock);
    m_err << "\rpage " << page << "/" << kResultPages << Qt::flush;
    m_progressShown = true;
}

void ConsoleFrontEnd::ShowMessage(TextView text)
{
    const std::scoped_lock guard(m_lock);
    m_err << QString::fromUtf8("信息：") << decodeGbk(text) << "\n" << Qt::flush;
}

void ConsoleFrontEnd::RunEnded(const RunSummary& summary)
{
    const std::scoped_lock guard(m_lock);
    m_summary = summary;
    clearProgress();
    if (m_format == RowFormat::Table && summary.ending != RunEnding::InputRefused)
        printSummary(summary);
    m_out.flush();
}

std::optional<RunSummary> ConsoleFrontEnd::summary() const
{
    const std::scoped_lock guard(m_lock);
    return m_summary;
}

void ConsoleFrontEnd::clearProgress()
{
    if (m_progressShown)
        m_err << "\r" << QString(20, QChar(' ')) << "\r" << Qt::flush;
    m_progressShown = false;
}

void ConsoleFrontEnd::printRow(const ResultRow& row)
{
    if (m_format == RowFormat::Json) {
        QJsonObject object{{"page", decodeGbk(row.page)},
                           {"title", decodeGbk(row.title)},
                           {"link", decodeGbk(row.link)},
                           {"address", decodeGbk(row.address)},
                           {"status", statusName(row.status)}};
        if (row.status == RowStatus::Failed)
            object.insert("error", decodeGbk(row.reason));
        if (row.status == RowStatus::Found) {
            object.insert("position", row.position);
            object.insert("rank", row.rank);
        }
        m_out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << "\n" << Qt::flush;
        return;
    }
    if (!m_headerPrinted) {
        m_out << fitted("Page", kPageWidth) << fitted("Rank", kRankWidth) << fitted("Title", kTitleWidth)
              << " Link\n";
        m_headerPrinted = true;
    }
    const QString rank = row.status == RowStatus::Found ? "#" + QString::number(row.rank) : QString();
    m_out << fitted(decodeGbk(row.page), kPageWidth) << fitted(rank, kRankWidth)
          << fitted(shownSafely(decodeGbk(row.title)), kTitleWidth) << " " << shownSafely(decodeGbk(row.link))
          << "\n"
          << Qt::flush;
}

void ConsoleFrontEnd::printSummary(const RunSummary& summary)
{
    m_out << "\n";
    if (m_foundPages.empty()) {
        m_out << "The seller is on none of the " << summary.lastPage
              << (summary.lastPage == 1 ? " page" : " pages") << " searched.\n";
    } else {
        QStringList pages;
        for (const int32_t page : m_foundPages)
            pages << pageCell(page);
        m_out << "The seller is on " << pages.size() << (pages.size() == 1 ? " page: " : " pages: ")
              << pages.join(", ") << "\n"
              << "First found on page " << pageCell(m_firstFound->pageNumber) << ", #"
              << m_firstFound->position << " on the page, #" << m_firstFound->rank
              << " overall: " << shownSafely(decodeGbk(m_firstFound->title)) << "\n"
              << "  " << shownSafely(decodeGbk(m_firstFound->link)) << "\n";
    }
    switch (summary.ending) {
    case RunEnding::AllPages:
        m_out << "All " << kResultPages << " pages searched.\n";
        break;
    case RunEnding::ResultsEnd:
        m_out << "The results end at page " << pageCell(summary.lastPage) << ".\n";
        break;
    case RunEnding::PageFailed:
        m_out << "Stopped at page " << pageCell(summary.lastPage)
              << " because it failed to load: " << decodeGbk(summary.reason) << ".\n";
        break;
    case RunEnding::Stopped:
        m_out << "Interrupted after " << summary.lastPage << (summary.lastPage == 1 ? " page" : " pages")
              << ".\n";
        break;
    case RunEnding::InputRefused:
        break;
    }
}

} // namespace torvash
