// SPDX-License-Identifier: MIT
#include "text/LargePages.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    preferLargePages(block, size);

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

/** Bytes whose every byte tells where it stands, past the size at which they move into reserved space. */
Bytes patterned(size_t size)
{
    Bytes bytes;
    std::string piece(4099, '\0'); // odd-sized, so that pieces straddle every boundary
    for (size_t at = 0; at < size; at += piece.size()) {
        for (size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<char>((at + i) * 7 % 251);
        bytes.append(std::string_view(piece).substr(0, std::min(piece.size(), size - at)));
    }
    return bytes;
}

TEST(LargeBytes, EveryByteSurvivesTheMoveIntoReservedSpaceAndEveryCopyMoveAndAssignment)
{
    constexpr size_t kLarge = size_t{10} << 20;
    const Bytes original = patterned(kLarge);
    ASSERT_EQ(original.size(), static_cast<int64_t>(kLarge));
    EXPECT_EQ(original, patterned(kLarge));

    Bytes copy(original);
    EXPECT_EQ(copy, original);
    Bytes moved(std::move(copy));
    EXPECT_EQ(moved, original);
    EXPECT_EQ(copy.size(), 0); // NOLINT(bugprone-use-after-move): a moved-from body is empty

    Bytes small("a few bytes");
    small = moved; // the heap's block given back, a reservation taken
    EXPECT_EQ(small, original);
    moved = Bytes("a few bytes"); // a reservation given back
    EXPECT_EQ(moved.bytes(), "a few bytes");
    moved.append(original.bytes());
    EXPECT_EQ(moved.bytes().substr(11), original.bytes());
}

TEST(LargeBytes, ReadsStraightIntoTheRoomAtTheEndKeepOnlyWhatEachReadWroteAcrossTheMoveIntoReservedSpace)
{
    constexpr size_t kRoom = 512;
    const size_t written[] = {512, 0, 1, 511, 300, 512}; // a read's counts, the end's 0 among them
    Bytes body;
    std::string expected;
    for (size_t read = 0; expected.size() < (size_t{5} << 20); ++read) {
        const std::span<char> room = body.roomAtEnd(kRoom);
        ASSERT_EQ(room.size(), kRoom);
        std::fill(room.begin(), room.end(), '?'); // what a read leaves past its count is never kept
        const size_t count = written[read % std::size(written)];
        for (size_t i = 0; i < count; ++i)
            room[i] = static_cast<char>('a' + (read + i) % 26);
        body.keepWritten(count);
        expected.append(room.data(), count);
    }
    EXPECT_EQ(body.bytes(), expected);
}

} // namespace
} // namespace torvash
