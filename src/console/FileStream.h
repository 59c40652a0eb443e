// SPDX-License-Identifier: MIT
#pragma once

#include "console/ConsoleText.h"

#include <cstdio>

namespace torvash {

/** A C stream as a console stream: the bytes go out as they are. */
class FileStream final : public ConsoleStream
{
public:
    explicit FileStream(std::FILE* file) : m_file(file) {}

    void write(std::string_view utf8) override { std::fwrite(utf8.data(), 1, utf8.size(), m_file); }
    bool flush() override { return std::fflush(m_file) == 0 && std::ferror(m_file) == 0; }

private:
    std::FILE* m_file;
};

} // namespace torvash
