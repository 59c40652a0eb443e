// SPDX-License-Identifier: MIT
#include "text/TextOperations.h"

#include "text/WalkingSearch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace torvash {

namespace {

constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kFullWidthLead = 0xA1; // 0xA1 0xA1 is the full-width space

bool isLeadByte(unsigned char byte)
{
    return byte >= 0x80;
}

/** Width of the character that starts at `index`: 2 for a lead byte with a byte after it, else 1. */
int32_t characterWidth(std::string_view bytes, size_t index)
{
    // At the last byte a lead byte is given width 1, so no walk reads past the end; for the bytes
    // "ab" followed by 0xA1 the widths are 1, 1, 1.
    const bool twoBytes = isLeadByte(static_cast<unsigned char>(bytes[index])) && index + 1 < bytes.size();
    return twoBytes ? 2 : 1;
}

bool isSpaceCharacter(std::string_view bytes, size_t index, int32_t width)
{
    const auto first = static_cast<unsigned char>(bytes[index]);
    if (width == 1)
        return first == kSpace;
    // A two-byte character counts as a space only when both bytes are 0xA1; every other two-byte
    // character is never a space.
    return first == kFullWidthLead && static_cast<unsigned char>(bytes[index + 1]) == kFullWidthLead;
}

bool isLoneFinalLeadByte(std::string_view bytes, size_t index)
{
    // Callers check this before anything else, because characterWidth gives such a byte width 1
    // and it would otherwise pass through as an ordinary one-byte character.
    return index + 1 == bytes.size() && isLeadByte(static_cast<unsigned char>(bytes[index]));
}

/** Replaces each character through `change`, which sees the character and appends to `out`. */
template <typename Change> Text mapCharacters(TextView text, Change change)
{
    // The callback gets the character as a view, its byte offset in `text` and the builder.
    // Offsets and lengths given to part are bytes, counted from 0.
    const std::string_view bytes = text.bytes();
    TextBuilder out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const int32_t width = characterWidth(bytes, i);
        change(text.part(static_cast<int32_t>(i), width), i, out);
        i += static_cast<size_t>(width);
    }
    return std::move(out).build();
}

Text shiftOneByteLetters(TextView text, char first, char last, int delta)
{
    return mapCharacters(text, [&](TextView character, size_t, TextBuilder& out) {
        const char byte = character.bytes()[0];
        // Only one-byte characters change, so a trail byte that happens to fall in the letter
        // range after a lead byte is left alone.
        if (character.length() == 1 && byte >= first && byte <= last)
            out.append(static_cast<char>(byte + delta));
        else
            out.append(character);
    });
}

/** Full-width digits, signs, letters and spaces become their ASCII forms, so numbers typed in full
 *  width read like any other. */
std::string foldFullWidth(TextView text)
{
    std::string out;
    const std::string_view bytes = text.bytes();
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (!isLeadByte(lead)) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        if (i + 1 == bytes.size())
            break; // a lone final lead byte is dropped
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        // A trail byte of 0xA1 to 0xFE minus 0x80 lands on 0x21 to 0x7E; for example 0xA3 0xB1
        // becomes 0x31, the digit '1'.
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
            out.push_back(static_cast<char>(trail - 0x80));
        else if (lead == 0xA1 && trail == 0xA1)
            out.push_back(' ');
        else if (lead == 0xA1 && trail == 0xAB)
            out.push_back('~');
        else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF))
            out.push_back('*');
        else
            out.append(bytes.substr(i, 2));
        // A lead byte with a byte after it always consumes two bytes, even when the pair is copied
        // unchanged.
        i += 2;
    }
    return out;
}

// Caps the exponent while it is built up, so a long run of exponent digits cannot overflow int64;
// any exponent this large lies far outside a double's range.
constexpr int64_t kExponentCeiling = 1'000'000'000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberWhiteSpace(char c)
{
    // The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** Reads an optional sign at `i`; true for '-'. */
bool readSign(std::string_view s, size_t& i)
{
    // The index moves on only when a sign is present.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        return s[i++] == '-';
    return false;
}

size_t skipDigits(std::string_view s, size_t i)
{
    while (i < s.size() && isDigit(s[i]))
        ++i;
    return i;
}

/** The start of a number: the text folded to ASCII, white space and an optional sign read. */
struct SignedNumber
{
    std::string folded;
    size_t digitsAt = 0; // where the digits (or the decimal point) may begin
    bool negative = false;
};

SignedNumber readSignedNumber(TextView text)
{
    SignedNumber number{foldFullWidth(text)};
    const std::string_view s = number.folded;
    // White space is skipped only before the sign, so "- 5" reads a sign and then finds no digits.
    while (number.digitsAt < s.size() && isNumberWhiteSpace(s[number.digitsAt]))
        ++number.digitsAt;
    number.negative = readSign(s, number.digitsAt);
    return number;
}

/** Decimal exponent of the leading digit of `digits` (which may hold one '.'), ignoring any exponent. */
int64_t leadingDigitMagnitude(std::string_view digits)
{
    // With no '.', find gives npos and min turns it into the end of the string.
    const size_t point = std::min(digits.find('.'), digits.size());
    const size_t firstNonZero = digits.find_first_not_of("0.");
    if (firstNonZero == std::string_view::npos)
        return 0;
    // For "123.4" the point is at 3 and the first non-zero at 0, giving 2; for "0.005" the point
    // is at 1 and the first non-zero at 4, giving -3. All zeros give 0.
    if (firstNonZero < point)
        return static_cast<int64_t>(point - firstNonZero) - 1;
    return -static_cast<int64_t>(firstNonZero - point);
}

} // namespace

int32_t TextLength(TextView text)
{
    return text.length();
}

int32_t FindText(TextView text, TextView needle, int32_t start, Case letterCase)
{
    // A start below 1 counts as 1. A start past the end, or any empty text, gives -1 before the
    // empty needle is checked; an empty needle then reports 1 whatever the start.
    if (std::max(start, 1) > text.length())
        return -1;
    if (needle.empty())
        return 1;
    return FindText(text, PreparedNeedle(needle, letterCase), start);
}

int32_t FindText(TextView text, TextView needle, Case letterCase)
{
    return FindText(text, needle, 1, letterCase);
}

int32_t FindTextReverse(TextView text, TextView needle, Case letterCase)
{
    if (text.empty())
        return -1;
    if (needle.empty())
        return 1;
    // Walks forward from the first byte and keeps the last match. Since next resumes one byte past
    // each candidate, overlaps count: "aa" in "aaa" matches at 1 and then 2, so 2 is returned.
    const PreparedNeedle prepared(needle, letterCase);
    WalkingSearch search(text, prepared, 1);
    int32_t last = -1;
    for (int32_t found = search.next(text.length()); found != -1; found = search.next(text.length()))
        last = found;
    return last;
}

TextView leftView(TextView text, int32_t count)
{
    if (count <= 0)
        return {};
    // Counts are bytes, and a count past the end clamps to the whole text.
    return text.part(0, std::min(count, text.length()));
}

TextView rightView(TextView text, int32_t count)
{
    if (count <= 0)
        return {};
    const int32_t kept = std::min(count, text.length());
    // For a length of 5 and a count of 2 this is part(3, 2), the last two bytes.
    return text.part(text.length() - kept, kept);
}

TextView midView(TextView text, int32_t start, int32_t count)
{
    if (start <= 0 || start > text.length() || count <= 0)
        return {};
    // For a length of 5 and a start of 4, two bytes are available, so a count of 10 gives part(3,
    // 2).
    const int32_t available = text.length() - start + 1;
    return text.part(start - 1, std::min(count, available));
}

Text LeftText(TextView text, int32_t count)
{
    return Text(leftView(text, count));
}

Text RightText(TextView text, int32_t count)
{
    return Text(rightView(text, count));
}

Text MidText(TextView text, int32_t start, int32_t count)
{
    return Text(midView(text, start, count));
}

Text ConcatText(std::initializer_list<TextView> texts)
{
    TextBuilder joined;
    // The total is summed first so that the builder grows only once.
    size_t total = 0;
    for (TextView text : texts)
        total += text.bytes().size();
    joined.reserve(total);
    for (TextView text : texts)
        joined.append(text);
    return std::move(joined).build();
}

int CompareText(TextView a, TextView b)
{
    const int order = a.bytes().compare(b.bytes());
    // Turns any negative or positive result of compare into -1 or +1.
    return (order > 0) - (order < 0);
}

Text TrimBothEnds(TextView text)
{
    const std::string_view bytes = text.bytes();
    size_t begin = 0;
    // Leading spaces are skipped one character at a time along the walk, so an 0xA1 0xA1 pair is
    // taken as a space only where a character starts.
    while (begin < bytes.size()) {
        const int32_t width = characterWidth(bytes, begin);
        if (!isSpaceCharacter(bytes, begin, width))
            break;
        begin += static_cast<size_t>(width);
    }

    // Walk the rest, remembering where the latest unbroken run of spaces began.
    size_t end = bytes.size();
    size_t runStart = std::string_view::npos;
    for (size_t i = begin; i < bytes.size();) {
        if (isLoneFinalLeadByte(bytes, i)) {
            end = i; // dropped, and it ends any run of spaces before it
            runStart = std::string_view::npos;
            break;
        }
        const int32_t width = characterWidth(bytes, i);
        if (!isSpaceCharacter(bytes, i, width))
            runStart = std::string_view::npos;
        else if (runStart == std::string_view::npos)
            runStart = i;
        i += static_cast<size_t>(width);
    }
    // A run that reaches the end is cut off; for "ab  " the run starts at 2, giving "ab". A text
    // of spaces alone leaves begin at the size and yields empty text.
    if (runStart != std::string_view::npos)
        end = runStart;
    return Text(text.part(static_cast<int32_t>(begin), static_cast<int32_t>(end - std::min(begin, end))));
}

Text RemoveAllSpaces(TextView text)
{
    return mapCharacters(text, [&](TextView character, size_t at, TextBuilder& out) {
        // `at` is the byte offset in `text`, so the check looks at the whole text and not just the
        // one character.
        if (isLoneFinalLeadByte(text.bytes(), at))
            return;
        if (!isSpaceCharacter(character.bytes(), 0, character.length()))
            out.append(character);
    });
}

Text ToUpper(TextView text)
{
    return shiftOneByteLetters(text, 'a', 'z', -0x20);
}

Text ToLower(TextView text)
{
    return shiftOneByteLetters(text, 'A', 'Z', 0x20);
}

Text RemoveTextAt(TextView text, int32_t start, int32_t count)
{
    const int64_t length = text.length();
    // The sums are done in 64 bits so that start - 1 and offset + removed cannot overflow. For a
    // length of 5, a start of 2 and a count of 10, the offset is 1 and 4 bytes are removed, which
    // keeps only the first byte.
    const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(start) - 1, 0, length);
    const int64_t removed = std::clamp<int64_t>(count, 0, length - offset);
    TextBuilder kept;
    kept.append(text.part(0, static_cast<int32_t>(offset)));
    kept.append(
        text.part(static_cast<int32_t>(offset + removed), static_cast<int32_t>(length - offset - removed)));
    return std::move(kept).build();
}

Text CharFromCode(unsigned char code)
{
    TextBuilder text;
    // Any code becomes one byte, including 0x80 and above, which makes a lone lead byte.
    text.append(static_cast<char>(code));
    return std::move(text).build();
}

Text BlankText(int32_t count)
{
    return Text(std::string(static_cast<size_t>(std::max(count, 0)), ' '));
}

double ToNumber(TextView text)
{
    const SignedNumber number = readSignedNumber(text);
    const std::string_view s = number.folded;
    size_t i = number.digitsAt;
    // The mantissa is digits, then an optional point, then digits; ".5" and "5." both count. A
    // mantissa with no digit, such as "." or "", gives 0.
    i = skipDigits(s, i);
    if (i < s.size() && s[i] == '.')
        i = skipDigits(s, i + 1);
    const std::string_view mantissa = s.substr(number.digitsAt, i - number.digitsAt);
    if (mantissa.find_first_of("0123456789") == std::string_view::npos)
        return 0.0;

    // A leading '0' leaves the value unchanged.
    std::string decimal = "0";
    decimal.append(mantissa);
    int64_t exponent = 0;
    // 'd' and 'D' also mark an exponent. An exponent with no digits is left out of the string, so
    // "1e" and "1e+" read as 1.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t exponentAt = i + 1;
        const bool negativeExponent = readSign(s, exponentAt);
        const std::string_view digits = s.substr(exponentAt, skipDigits(s, exponentAt) - exponentAt);
        if (!digits.empty()) {
            decimal.append(negativeExponent ? "e-" : "e");
            decimal.append(digits);
            for (char digit : digits)
                exponent = std::min<int64_t>(exponent * 10 + (digit - '0'), kExponentCeiling);
            exponent = negativeExponent ? -exponent : exponent;
        }
    }

    double value = 0.0;
    const auto result = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    // In this case the value is still 0.0 and is set by magnitude: "1e400" gives 0 + 400 and so
    // infinity, while "1e-400" gives -400 and so 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double's range: infinity when too large, zero when too small.
        const bool tooSmall = leadingDigitMagnitude(mantissa) + exponent < 0;
        value = tooSmall ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // The sign is applied last, so "-0" gives negative zero.
    return number.negative ? -value : value;
}

int32_t ToInteger(TextView text)
{
    const SignedNumber number = readSignedNumber(text);
    const std::string_view s = number.folded;
    uint32_t value = 0; // unsigned, so that overflow wraps as the 32-bit arithmetic it stands for
    // Only whole digits are read, stopping at the first non-digit, so "12.7" gives 12.
    for (size_t i = number.digitsAt; i < s.size() && isDigit(s[i]); ++i)
        value = value * 10U + static_cast<uint32_t>(s[i] - '0');
    // For "-5" the unsigned negation wraps to 4294967291, which converts to -5.
    return static_cast<int32_t>(number.negative ? 0U - value : value);
}

Text NumberToText(int32_t number)
{
    return Text(std::to_string(number));
}

int32_t TruncateToInteger(double number)
{
    if (std::isnan(number))
        return 0;
    // Both limits are exact as doubles, so infinities clamp as well; any other value is cut toward
    // zero.
    if (number >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (number <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

Text BytesToText(const Bytes& bytes)
{
    return Text(bytes.bytes());
}

int32_t BytesLength(const Bytes& bytes)
{
    // A size above INT32_MAX is reported as INT32_MAX.
    return static_cast<int32_t>(std::min<int64_t>(bytes.size(), std::numeric_limits<int32_t>::max()));
}

Bytes BytesLeft(const Bytes& bytes, int32_t count)
{
    if (count <= 0)
        return {};
    // substr clamps a count past the end to the whole buffer.
    return Bytes(bytes.bytes().substr(0, static_cast<size_t>(count)));
}

Bytes BlankBytes(int32_t count)
{
    // Fills with zero bytes; a negative count gives an empty buffer.
    return Bytes(std::string(static_cast<size_t>(std::max(count, 0)), '\0'));
}

} // namespace torvash
