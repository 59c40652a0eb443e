// SPDX-License-Identifier: MIT
#include "text/LargePages.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

/*
 * The advice is a hint whose failure nobody sees: a start off the page boundary makes the system refuse
 * it, and the body then faults in small pages again. So the tests read back, from the process's own map,
 * whether the memory a block lies in was marked for large pages.
 */
namespace torvash {
namespace {

#ifdef __linux__

/** The flags of the mapping holding `address`, from /proc/self/smaps; empty when none holds it. */
std::string mappingFlagsAt(const void* address)
{
    const auto wanted = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-')
            inside = start <= wanted && wanted < end;
        else if (inside && line.starts_with("VmFlags:"))
            return line.substr(8) + " ";
    }
    return {};
}

bool markedForLargePages(const void* address)
{
    return mappingFlagsAt(address).find(" hg ") != std::string::npos;
}

class LargePagesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
            GTEST_SKIP() << "this system has no large pages for anonymous memory";
    }
};

TEST_F(LargePagesTest, ABlockStartingInsideAPageIsMarkedWhole)
{
    constexpr size_t kAllocated = size_t{16} << 20;
    const std::unique_ptr<char, decltype(&std::free)> memory(static_cast<char*>(std::malloc(kAllocated)),
                                                             &std::free);
    ASSERT_NE(memory, nullptr);
    char* block = memory.get() + 4096 * 3 + 123; // neither page- nor block-aligned
    const size_t size = size_t{8} << 20;

    PreferLargePages(block, size);

    EXPECT_TRUE(markedForLargePages(block));
    EXPECT_TRUE(markedForLargePages(block + size - 1));
}

TEST_F(LargePagesTest, ABodyGrownToMegabytesLiesInMemoryMarkedForLargePages)
{
    Bytes body;
    const std::string piece(64 * 1024, 'x');
    while (body.size() < (int64_t{24} << 20))
        body.append(piece);

    EXPECT_TRUE(markedForLargePages(body.data() + body.size() / 2));
    EXPECT_EQ(body.bytes().find_first_not_of('x'), std::string_view::npos);
}

#endif

} // namespace
} // namespace torvash
