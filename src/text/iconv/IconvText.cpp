// SPDX-License-Identifier: MIT
#include "text/iconv/IconvText.h"

#include <iconv.h>

#include <memory>

namespace torvash {

namespace {

/** A conversion descriptor of the thread's own: iconv keeps its state in it, and opening one costs
 *  more than most conversions. */
class Converter
{
public:
    Converter(const char* to, const char* from) : m_descriptor(iconv_open(to, from)) {}
    ~Converter()
    {
        if (usable())
            iconv_close(m_descriptor);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    /** The whole input converted, or nothing when a byte of it is refused or left incomplete. */
    std::optional<std::string> convert(std::string_view input)
    {
        if (!usable())
            return std::nullopt;
        iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr); // a fresh start for every text
        // Neither direction makes more than three bytes of one: one GBK byte becomes at most three of
        // UTF-8, and one UTF-8 byte at most one of GBK.
        std::string output(input.size() * 3, '\0');
        char* in = const_cast<char*>(input.data()); // iconv's signature; it does not write there
        size_t inLeft = input.size();
        char* out = output.data();
        size_t outLeft = output.size();
        if (iconv(m_descriptor, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        if (iconv(m_descriptor, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    [[nodiscard]] bool usable() const
    {
        // iconv_open's own mark of failure is the descriptor (iconv_t) -1.
        return m_descriptor != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    }

    iconv_t m_descriptor;
};

Converter& gbkToUtf8()
{
    thread_local Converter converter("UTF-8", "GBK");
    return converter;
}

Converter& utf8ToGbk()
{
    thread_local Converter converter("GBK", "UTF-8");
    return converter;
}

} // namespace

std::optional<std::string> utf8OfWellFormedGbk(std::string_view gbk)
{
    return gbkToUtf8().convert(gbk);
}

std::optional<std::string> gbkOfUtf8Exactly(std::string_view utf8)
{
    // glibc passes over some characters without a word (the tag characters, among others): the text
    // must come back whole from its GBK form, or a character was lost on the way.
    std::optional<std::string> gbk = utf8ToGbk().convert(utf8);
    if (!gbk || utf8OfWellFormedGbk(*gbk) != utf8)
        return std::nullopt;
    return gbk;
}

std::string IconvUtf8Conversion::utf8OfGbk(TextView gbk) const
{
    return utf8OfWellFormedGbk(gbk.bytes()).value_or("\xEF\xBF\xBD");
}

std::optional<Text> IconvUtf8Conversion::gbkOfUtf8(std::string_view utf8) const
{
    const std::optional<std::string> gbk = gbkOfUtf8Exactly(utf8);
    return gbk ? std::optional<Text>(Text(*gbk)) : std::nullopt;
}

} // namespace torvash
