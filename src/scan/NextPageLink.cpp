// SPDX-License-Identifier: MIT
#include "scan/NextPageLink.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvash {

namespace {

constexpr std::string_view kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3"; // 下一页
/** What may follow "下一页" in a link's text as the normalised text writes it: nothing, ">", "»", "›",
 *  and "＞" as its GBK bytes or as a reference. */
constexpr std::array<std::string_view, 6> kArrows = {"", ">", "&#187;", "&#8250;", "\xA3\xBE", "&#65310;"};
/** Longer normalised link text than this cannot be "下一页" and an arrow. */
constexpr size_t kLinkTextCap = 24;
/** The elements whose content is text up to their end tag, not markup. */
constexpr std::array<std::string_view, 6> kRawTextElements = {"script", "style", "textarea",
                                                              "title",  "xmp",   "plaintext"};
constexpr int64_t kReplacementCharacter = 0xFFFD;
constexpr int64_t kLastCodePoint = 0x10FFFF;

struct NamedReference
{
    std::string_view name;
    int64_t codePoint;
    bool legacy; // a browser also reads it without its ";"
};
constexpr std::array<NamedReference, 8> kNamedReferences = {{{"amp", '&', true},
                                                             {"lt", '<', true},
                                                             {"gt", '>', true},
                                                             {"quot", '"', true},
                                                             {"apos", '\'', false},
                                                             {"nbsp", 0xA0, true},
                                                             {"raquo", 0xBB, true},
                                                             {"rsaquo", 0x203A, false}}};

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowered(a[i]) != lowered(b[i]))
            return false;
    return true;
}

int hexValue(char c)
{
    if (isAsciiDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Reference
{
    int64_t codePoint;
    size_t length; // from the "&" on, its ";" included
};

/** The character reference at `at` (an "&"), as a browser reads it; nothing where the "&" is plain. */
std::optional<Reference> referenceAt(std::string_view s, size_t at, bool inAttribute)
{
    size_t i = at + 1;
    if (i < s.size() && s[i] == '#') {
        ++i;
        const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
        if (hex)
            ++i;
        const size_t digitsStart = i;
        int64_t value = 0;
        for (; i < s.size(); ++i) {
            const int digit = hex ? hexValue(s[i]) : (isAsciiDigit(s[i]) ? s[i] - '0' : -1);
            if (digit < 0)
                break;
            value = std::min<int64_t>(value * (hex ? 16 : 10) + digit, kLastCodePoint + 1);
        }
        if (i == digitsStart)
            return std::nullopt;
        if (i < s.size() && s[i] == ';')
            ++i;
        if (value == 0 || value > kLastCodePoint || (value >= 0xD800 && value <= 0xDFFF))
            value = kReplacementCharacter;
        return Reference{value, i - at};
    }
    const size_t nameStart = i;
    while (i < s.size() && i - nameStart <= 8 && (isAsciiLetter(s[i]) || isAsciiDigit(s[i])))
        ++i;
    const std::string_view name = s.substr(nameStart, i - nameStart);
    const bool closed = i < s.size() && s[i] == ';';
    for (const NamedReference& named : kNamedReferences) {
        if (name != named.name)
            continue;
        if (closed)
            return Reference{named.codePoint, i + 1 - at};
        // Without its ";" a legacy name is read, except in an attribute before "=", where it would
        // take a query parameter's name apart.
        if (named.legacy && !(inAttribute && i < s.size() && s[i] == '='))
            return Reference{named.codePoint, i - at};
        return std::nullopt;
    }
    return std::nullopt;
}

/** A link's text as compared: white space and markup left out, references in one form. */
class LinkText
{
public:
    void clear()
    {
        m_text.clear();
        m_overflow = false;
    }
    void append(std::string_view character)
    {
        if (m_overflow)
            return;
        if (m_text.size() + character.size() > kLinkTextCap) {
            m_overflow = true;
            return;
        }
        m_text.append(character);
    }
    void appendCodePoint(int64_t codePoint)
    {
        if (codePoint == 0xA0 || codePoint == 0x3000 ||
            (codePoint < 0x80 && isHtmlSpace(static_cast<char>(codePoint))))
            return;
        if (codePoint < 0x80) {
            const char byte = static_cast<char>(codePoint);
            append(std::string_view(&byte, 1));
            return;
        }
        append("&#" + std::to_string(codePoint) + ";");
    }
    [[nodiscard]] bool isNextPage() const
    {
        if (m_overflow || !std::string_view(m_text).starts_with(kNextPage))
            return false;
        const std::string_view rest = std::string_view(m_text).substr(kNextPage.size());
        for (const std::string_view arrow : kArrows)
            if (rest == arrow)
                return true;
        return false;
    }

private:
    std::string m_text;
    bool m_overflow = false;
};

struct Tag
{
    std::string_view name;
    std::string_view href; // the first href attribute's value, as written
    bool hasHref = false;
    size_t end = std::string_view::npos; // just past its ">"; npos when the page ends inside the tag
};

/** The start tag whose name begins at `at`, read as a browser tokenises it. */
Tag startTagAt(std::string_view s, size_t at)
{
    Tag tag;
    size_t i = at;
    while (i < s.size() && !isHtmlSpace(s[i]) && s[i] != '/' && s[i] != '>')
        ++i;
    tag.name = s.substr(at, i - at);
    while (i < s.size()) {
        while (i < s.size() && (isHtmlSpace(s[i]) || s[i] == '/'))
            ++i;
        if (i >= s.size())
            break;
        if (s[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        const size_t nameStart = i;
        ++i; // an attribute's name may begin with "="
        while (i < s.size() && !isHtmlSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=')
            ++i;
        const std::string_view name = s.substr(nameStart, i - nameStart);
        while (i < s.size() && isHtmlSpace(s[i]))
            ++i;
        std::string_view value;
        if (i < s.size() && s[i] == '=') {
            ++i;
            while (i < s.size() && isHtmlSpace(s[i]))
                ++i;
            if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
                const size_t close = s.find(s[i], i + 1);
                if (close == std::string_view::npos)
                    return tag;
                value = s.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const size_t valueStart = i;
                while (i < s.size() && !isHtmlSpace(s[i]) && s[i] != '>')
                    ++i;
                value = s.substr(valueStart, i - valueStart);
            }
        }
        if (!tag.hasHref && equalsIgnoringCase(name, "href")) {
            tag.href = value;
            tag.hasHref = true;
        }
    }
    return tag;
}

/** Where the end tag of the raw-text element `name` begins, from `from` on; npos when it has none. */
size_t rawTextEnd(std::string_view s, size_t from, std::string_view name)
{
    for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
        const size_t after = i + 2 + name.size();
        if (after <= s.size() && equalsIgnoringCase(s.substr(i + 2, name.size()), name) &&
            (after == s.size() || isHtmlSpace(s[after]) || s[after] == '/' || s[after] == '>'))
            return i;
    }
    return std::string_view::npos;
}

/** Walks the page once, keeping the last link whose text is the next-page text. */
class NextPageSearch
{
public:
    explicit NextPageSearch(std::string_view page) : m_page(page) {}

    std::optional<std::string_view> run()
    {
        const std::string_view s = m_page;
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '<') {
                i = afterMarkup(i);
            } else if (c == '&') {
                if (const std::optional<Reference> reference = referenceAt(s, i, false)) {
                    if (m_inLink)
                        m_text.appendCodePoint(reference->codePoint);
                    i += reference->length;
                } else {
                    addText(i, 1);
                    ++i;
                }
            } else {
                // A lead byte takes the next byte as its second unless that one is an ASCII byte a
                // GBK character cannot end with, which stands for itself, as in a browser's decoder.
                const auto byte = static_cast<unsigned char>(c);
                const bool pair = byte >= 0x81 && byte <= 0xFE && i + 1 < s.size() &&
                                  static_cast<unsigned char>(s[i + 1]) >= 0x40 &&
                                  static_cast<unsigned char>(s[i + 1]) != 0x7F &&
                                  static_cast<unsigned char>(s[i + 1]) != 0xFF;
                addText(i, pair ? 2 : 1);
                i += pair ? 2 : 1;
            }
        }
        closeLink();
        return m_found;
    }

private:
    void addText(size_t at, size_t width)
    {
        if (!m_inLink)
            return;
        const std::string_view character = m_page.substr(at, width);
        if (character == "\xA1\xA1" || (width == 1 && isHtmlSpace(character[0])))
            return; // white space, the ideographic one included
        m_text.append(character);
    }

    void closeLink()
    {
        if (m_inLink && m_text.isNextPage())
            m_found = m_href;
        m_inLink = false;
    }

    /** Reads the markup at the "<" at `at`; where the walk goes on. */
    size_t afterMarkup(size_t at)
    {
        const std::string_view s = m_page;
        const size_t next = at + 1;
        if (next >= s.size()) {
            addText(at, 1);
            return next;
        }
        if (s.substr(next).starts_with("!--")) {
            const size_t end = s.find("-->", next + 3);
            return end == std::string_view::npos ? s.size() : end + 3;
        }
        if (s[next] == '!' || s[next] == '?') {
            const size_t end = s.find('>', next);
            return end == std::string_view::npos ? s.size() : end + 1;
        }
        if (s[next] == '/') {
            if (next + 1 < s.size() && isAsciiLetter(s[next + 1])) {
                const Tag tag = startTagAt(s, next + 1);
                if (equalsIgnoringCase(tag.name, "a"))
                    closeLink();
                return tag.end == std::string_view::npos ? s.size() : tag.end;
            }
            const size_t end = s.find('>', next);
            return end == std::string_view::npos ? s.size() : end + 1;
        }
        if (!isAsciiLetter(s[next])) {
            addText(at, 1);
            return next;
        }
        const Tag tag = startTagAt(s, next);
        if (tag.end == std::string_view::npos)
            return s.size();
        if (equalsIgnoringCase(tag.name, "a")) {
            closeLink(); // a link does not hold another: a browser ends the first one here
            if (tag.hasHref) {
                m_inLink = true;
                m_href = tag.href;
                m_text.clear();
            }
            return tag.end;
        }
        for (const std::string_view raw : kRawTextElements) {
            if (equalsIgnoringCase(tag.name, raw)) {
                const size_t end = rawTextEnd(s, tag.end, raw);
                return end == std::string_view::npos ? s.size() : end;
            }
        }
        return tag.end;
    }

    std::string_view m_page;
    bool m_inLink = false;
    std::string_view m_href;
    LinkText m_text;
    std::optional<std::string_view> m_found;
};

} // namespace

std::optional<Text> decodeAttributeValue(TextView value)
{
    const std::string_view s = value.bytes();
    std::string decoded;
    decoded.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            const size_t amp = s.find('&', i);
            const size_t end = amp == std::string_view::npos ? s.size() : amp;
            decoded.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        const std::optional<Reference> reference = referenceAt(s, i, true);
        if (!reference) {
            decoded.push_back('&');
            ++i;
            continue;
        }
        if (reference->codePoint >= 0x80)
            return std::nullopt;
        decoded.push_back(static_cast<char>(reference->codePoint));
        i += reference->length;
    }
    return Text(std::string_view(decoded));
}

NextPageLink findNextPageLink(TextView page)
{
    const std::optional<std::string_view> href = NextPageSearch(page.bytes()).run();
    if (!href)
        return {};
    std::optional<Text> link = decodeAttributeValue(TextView(Text(*href)));
    if (!link)
        return {NextPageLink::Kind::Unusable, {}};
    return {NextPageLink::Kind::Link, std::move(*link)};
}

} // namespace torvash
