// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

/** A fuzz input, taken from the front; past its end every byte reads as 0 and every cut as empty. */
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

    [[nodiscard]] bool done() const { return m_rest.empty(); }
    [[nodiscard]] std::string_view rest() const { return m_rest; }
    uint8_t byte()
    {
        if (m_rest.empty())
            return 0;
        const auto value = static_cast<uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return value;
    }
    std::string_view cut(size_t length)
    {
        const std::string_view part = m_rest.substr(0, std::min(length, m_rest.size()));
        m_rest.remove_prefix(part.size());
        return part;
    }

private:
    std::string_view m_rest;
};
