// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace torvash {

class Bytes;
class Text;

/**
 * A borrowed run of text bytes: never holds a NUL, because it is only ever made from a C string, from a
 * Text, or as a part of another view. Positions handed to the text operations are 1-based; the
 * accessors here are 0-based, like the standard library's.
 */
class TextView
{
public:
    constexpr TextView() = default;
    constexpr TextView(const char* cString) : m_bytes(cString) {}
    TextView(const Text& text);

    [[nodiscard]] constexpr std::string_view bytes() const { return m_bytes; }
    [[nodiscard]] constexpr int32_t length() const { return static_cast<int32_t>(m_bytes.size()); }
    [[nodiscard]] constexpr bool empty() const { return m_bytes.empty(); }
    [[nodiscard]] constexpr unsigned char byteAt(int32_t index) const
    {
        return static_cast<unsigned char>(m_bytes[static_cast<size_t>(index)]);
    }
    /** Bytes [offset, offset + count) of this view; the caller keeps both inside it. */
    [[nodiscard]] constexpr TextView part(int32_t offset, int32_t count) const
    {
        return TextView(m_bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(count)));
    }

    friend bool operator==(TextView a, TextView b) { return a.m_bytes == b.m_bytes; }

private:
    friend class Text;
    friend TextView bytesAsText(const Bytes& bytes);
    constexpr explicit TextView(std::string_view nulFree) : m_bytes(nulFree) {}

    std::string_view m_bytes;
};

/**
 * An owned text: bytes without NUL in the GBK code page. A Text made from raw storage ends at the first
 * NUL in it, the way a text filled in by a platform call does. Lengths are 32-bit, so a text longer
 * than 2^31 - 1 bytes keeps only its first 2^31 - 1.
 */
class Text
{
public:
    Text() = default;
    Text(const char* cString) : Text(std::string_view(cString)) {}
    explicit Text(TextView view) : m_bytes(view.bytes()) {}
    explicit Text(std::string_view storage);

    /** Takes the view's bytes, keeping this text's storage where it is large enough. */
    void assign(TextView view) { m_bytes.assign(view.bytes()); }

    [[nodiscard]] std::string_view bytes() const { return m_bytes; }
    [[nodiscard]] const char* c_str() const { return m_bytes.c_str(); }
    [[nodiscard]] int32_t length() const { return static_cast<int32_t>(m_bytes.size()); }
    [[nodiscard]] bool empty() const { return m_bytes.empty(); }

    friend bool operator==(const Text& a, const Text& b) = default;

private:
    friend class TextBuilder;
    std::string m_bytes;
};

/** Puts a text together from texts and single bytes; a NUL byte handed to it is left out. */
class TextBuilder
{
public:
    void reserve(size_t bytes) { m_text.m_bytes.reserve(bytes); }
    void append(TextView text) { m_text.m_bytes.append(text.bytes()); }
    void append(char byte)
    {
        if (byte != '\0')
            m_text.m_bytes.push_back(byte);
    }
    [[nodiscard]] Text build() && { return std::move(m_text); }

private:
    Text m_text;
};

inline TextView::TextView(const Text& text) : m_bytes(text.bytes()) {}

/**
 * A text that its copies share, never changed once made: the rows of a result page all hold the page's
 * address, which a hostile page can make hundreds of kilobytes long, and hold it once.
 */
class SharedText
{
public:
    SharedText() = default;
    SharedText(Text text) : m_text(std::make_shared<const Text>(std::move(text))) {}
    SharedText(const char* cString) : SharedText(Text(cString)) {}

    [[nodiscard]] const Text& text() const { return m_text ? *m_text : kEmpty; }
    operator TextView() const { return text(); }
    [[nodiscard]] std::string_view bytes() const { return text().bytes(); }
    [[nodiscard]] bool empty() const { return text().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.text() == b.text(); }
    friend bool operator==(const SharedText& a, TextView b) { return TextView(a) == b; }

private:
    static inline const Text kEmpty;
    std::shared_ptr<const Text> m_text;
};

/**
 * Counted bytes of any value, NUL included: response bodies and read buffers. Small ones live on the C
 * heap. Once large, they move, once, into address space reserved for them far beyond their size, in
 * large pages, where they grow without ever moving again; so a body of hundreds of megabytes is never
 * held twice while it arrives, and faults its memory in two megabytes at a time.
 */
class Bytes
{
public:
    Bytes() = default;
    explicit Bytes(const char* cString) : Bytes(std::string_view(cString)) {}
    explicit Bytes(std::string_view bytes) { append(bytes); }
    Bytes(const Bytes& other) : Bytes(other.bytes()) {}
    Bytes(Bytes&& other) noexcept
        : m_data(std::move(other.m_data))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {}
    Bytes& operator=(const Bytes& other);
    Bytes& operator=(Bytes&& other) noexcept;
    ~Bytes() = default;

    [[nodiscard]] std::string_view bytes() const { return {data(), m_size}; }
    [[nodiscard]] const char* data() const { return m_data ? m_data.get() : ""; }
    [[nodiscard]] int64_t size() const { return static_cast<int64_t>(m_size); }

    /** Adds bytes at the end; throws std::bad_alloc when no memory can be had for them, leaving the
     *  bytes as they were. */
    void append(std::string_view more);
    /** Room for `count` bytes after the last, for a reader to write into, as good as unwritten until
     *  keepWritten takes them; throws std::bad_alloc when no memory can be had for it. */
    [[nodiscard]] std::span<char> roomAtEnd(size_t count);
    /** Keeps the first `count` bytes written into the room that roomAtEnd gave; never more than the
     *  storage holds, whatever the count. */
    void keepWritten(size_t count) { m_size += std::min(count, m_capacity - m_size); }
    /** Makes room for `capacity` bytes in all, at once and no more (a large room in reserved space);
     *  throws std::bad_alloc when none can be had. */
    void reserve(size_t capacity);
    [[nodiscard]] size_t capacity() const { return m_capacity; }
    /** Drops the bytes and keeps their room. */
    void clear() { m_size = 0; }

    friend bool operator==(const Bytes& a, const Bytes& b) { return a.bytes() == b.bytes(); }

private:
    struct Release
    {
        size_t
            reserved; // the size of the reservation the bytes are in; 0 (as value-initialised) for the heap
        void operator()(char* storage) const;
    };

    void growTo(size_t capacity, size_t reservation);
    bool moveToReservation(size_t capacity);
    void moveToHeap(size_t capacity);

    std::unique_ptr<char, Release> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

/** The text the bytes hold, up to their first NUL, as BytesToText gives it but without a copy: valid
 *  while the bytes are neither changed nor gone. A page is so held once while it is scanned. */
TextView bytesAsText(const Bytes& bytes);

} // namespace torvash
