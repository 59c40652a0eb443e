// SPDX-License-Identifier: MIT
#include "support/ProcessFigures.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace torvash::process {

// For "VmRSS:   1234 kB" the text after "VmRSS:" goes to std::stol, which skips the spaces and
// stops at " kB", giving 1234.
long statusKibibytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

long entriesOf(const char* folder)
{
    std::error_code error;
    long count = 0;
    // The error_code overloads make an unreadable folder give -1 instead of throwing; the iterator
    // lists neither "." nor "..".
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    return error ? -1 : count;
}

long threadCount()
{
    return entriesOf("/proc/self/task");
}

long openFileCount()
{
    return entriesOf("/proc/self/fd");
}

} // namespace torvash::process
