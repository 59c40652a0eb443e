// SPDX-License-Identifier: MIT
// The body bytes a transfer delivered and the reader has not taken, without a transfer.
#include "fetch/curl/BodyQueue.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace torvash {
namespace {

using Delivery = BodyQueue::Delivery;

/** Bytes in which one lost, doubled or moved shows: no stretch of 251 repeats in step. */
std::string patterned(size_t size, size_t from = 0)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(((from + i) * 7 + (from + i) / 251) % 256);
    return bytes;
}

/** Reads in turns of the given sizes, round and round, until a read brings nothing. */
std::string readAll(BodyQueue& queue, const std::vector<size_t>& readSizes)
{
    std::string out;
    std::vector<char> buffer;
    for (size_t turn = 0;; ++turn) {
        buffer.assign(readSizes[turn % readSizes.size()], '\0');
        const size_t count = queue.read(buffer);
        EXPECT_LE(count, buffer.size());
        if (count == 0)
            return out;
        out.append(buffer.data(), count);
    }
}

struct FlowCase
{
    const char* name;
    std::vector<size_t> deliveries;
    std::vector<size_t> readSizes;
};

class BodyQueueFlow : public testing::TestWithParam<FlowCase>
{};

TEST_P(BodyQueueFlow, HandsBackEveryByteInOrderAcrossChunks)
{
    const FlowCase& flow = GetParam();
    BodyQueue queue;
    std::string sent;
    for (const size_t size : flow.deliveries) {
        const std::string bytes = patterned(size, sent.size());
        ASSERT_EQ(queue.deliver(bytes), Delivery::Kept);
        sent += bytes;
    }
    EXPECT_EQ(queue.waiting(), sent.size());
    EXPECT_EQ(queue.hasUnread(), !sent.empty());

    const std::string received = readAll(queue, flow.readSizes);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the bytes differ from what was delivered";
    EXPECT_EQ(queue.waiting(), 0U);
    EXPECT_FALSE(queue.hasUnread());
}

// The first chunk holds 64 KiB, the next ones twice their predecessor's up to 8 MiB, and a delivery
// larger than that gets a chunk of its own size: the sizes here cross each kind of boundary.
INSTANTIATE_TEST_SUITE_P(
    BodyQueue, BodyQueueFlow,
    testing::Values(
        FlowCase{"OneSmallDeliveryReadWhole", {100}, {4096}}, FlowCase{"OneByteReads", {10, 1, 7}, {1}},
        FlowCase{"ExactlyTheFirstChunk", {65536}, {65536}},
        FlowCase{"OneByteOverTheFirstChunk", {65536, 1}, {1000}},
        FlowCase{
            "ReadsOfOddSizesOverManyChunks", {16384, 16384, 16384, 16385, 70000, 300000}, {1, 4095, 65537}},
        FlowCase{"ADeliveryLargerThanAnyChunk", {1000, (size_t{8} << 20) + 3, 5}, {(size_t{1} << 20) + 1}},
        FlowCase{"ReadsLargerThanAllThatWaits", {3000, 5000}, {size_t{1} << 20}},
        FlowCase{"NothingDelivered", {}, {100}},
        FlowCase{"EmptyDeliveriesBetweenOthers", {0, 50, 0, 0, 65536, 0}, {64}}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST(BodyQueue, ReadsWhileDeliveriesGoOnKeepTheOrder)
{
    BodyQueue queue;
    std::string sent;
    std::string received;
    std::vector<char> buffer(3000);
    // Reads that empty the only chunk, which is then used again, and reads that leave part of it.
    for (size_t round = 0; round < 200; ++round) {
        const std::string bytes = patterned(1000 + round * 37, sent.size());
        ASSERT_EQ(queue.deliver(bytes), Delivery::Kept);
        sent += bytes;
        received.append(buffer.data(), queue.read(buffer));
    }
    received += readAll(queue, {7777});
    EXPECT_TRUE(received == sent) << "the bytes differ from what was delivered";
}

TEST(BodyQueue, EmptyDeliveriesAreKeptAsNothingToRead)
{
    BodyQueue queue;
    EXPECT_EQ(queue.deliver({}), Delivery::Kept);
    EXPECT_EQ(queue.deliver(""), Delivery::Kept);
    EXPECT_FALSE(queue.hasUnread());
    EXPECT_EQ(queue.waiting(), 0U);
    char byte = 'x';
    EXPECT_EQ(queue.read({&byte, 1}), 0U);
    EXPECT_EQ(byte, 'x');
    EXPECT_FALSE(queue.takeResume());
}

TEST(BodyQueue, PausesOnceTheBoundWaitsAndResumesOnlyWhenAllIsRead)
{
    BodyQueue queue(1000, 100);
    queue.allowPausing(true);
    EXPECT_EQ(queue.deliver(patterned(60)), Delivery::Kept);
    EXPECT_EQ(queue.deliver(patterned(39, 60)), Delivery::Kept); // 99 wait: below the bound
    EXPECT_EQ(queue.deliver(patterned(1, 99)), Delivery::Kept);  // finds 99: now 100 wait
    EXPECT_FALSE(queue.takeResume());                            // it never paused
    // The refused delivery is not kept: the transfer hands it over again once resumed.
    const std::string heldBack = patterned(50, 100);
    EXPECT_EQ(queue.deliver(heldBack), Delivery::Pause);
    EXPECT_EQ(queue.waiting(), 100U);

    std::vector<char> buffer(30);
    EXPECT_EQ(queue.read(buffer), 30U);
    EXPECT_FALSE(queue.takeResume()) << "70 bytes still wait";
    EXPECT_EQ(readAll(queue, {30}), patterned(70, 30));
    EXPECT_TRUE(queue.takeResume());
    EXPECT_FALSE(queue.takeResume()) << "one resume for one pause";

    EXPECT_EQ(queue.deliver(heldBack), Delivery::Kept);
    EXPECT_EQ(readAll(queue, {1000}), heldBack);
}

TEST(BodyQueue, NeverPausesUnlessAllowed)
{
    BodyQueue queue(1000, 100);
    for (int delivery = 0; delivery < 5; ++delivery)
        EXPECT_EQ(queue.deliver(patterned(150)), Delivery::Kept);
    EXPECT_EQ(queue.waiting(), 750U);
    EXPECT_FALSE(queue.takeResume());
}

TEST(BodyQueue, RefusesTheDeliveryThatPassesTheCapAndAllAfterIt)
{
    BodyQueue queue(100);
    EXPECT_EQ(queue.deliver(patterned(60)), Delivery::Kept);
    EXPECT_EQ(queue.deliver(patterned(40, 60)), Delivery::Kept); // exactly the cap
    EXPECT_FALSE(queue.refused());
    EXPECT_EQ(queue.deliver("x"), Delivery::Refused);
    EXPECT_TRUE(queue.refused());
    // What was kept before can still be read, what came after is not kept.
    EXPECT_EQ(readAll(queue, {64}), patterned(100));
    EXPECT_EQ(queue.deliver(""), Delivery::Refused);
    EXPECT_EQ(queue.waiting(), 0U);
}

TEST(BodyQueue, HeldBackDeliveriesCountTowardsTheCapOnlyOnce)
{
    BodyQueue queue(100, 50);
    queue.allowPausing(true);
    EXPECT_EQ(queue.deliver(patterned(50)), Delivery::Kept);
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(queue.deliver(patterned(50, 50)), Delivery::Pause);
    EXPECT_EQ(readAll(queue, {64}), patterned(50));
    EXPECT_TRUE(queue.takeResume());
    EXPECT_EQ(queue.deliver(patterned(50, 50)), Delivery::Kept);
    EXPECT_FALSE(queue.refused());
}

// An address-space limit is how Linux makes an allocation fail; the sanitizers reserve address space
// of their own that such a limit breaks.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_MEMORY__)

/** The bytes of address space the process holds now, as Linux counts them against RLIMIT_AS. */
rlim_t addressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

/** Delivers more than the address space left can hold: exits with 0 when the queue refuses it and
 *  keeps reading out what it held before, 1 on anything else, 2 when no limit could be set. */
[[noreturn]] void deliverBeyondTheMemoryLeft()
{
    const std::string first = patterned(1000);
    const std::string large(size_t{96} << 20, 'b'); // below the cap, above what the limit leaves
    BodyQueue queue;
    if (queue.deliver(first) != Delivery::Kept)
        std::_Exit(1);
    const rlimit limit{addressSpaceInUse() + (rlim_t{32} << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    const bool refused = queue.deliver(large) == Delivery::Refused && queue.refused();
    std::string kept(2000, '\0');
    kept.resize(queue.read(std::span<char>(kept.data(), kept.size())));
    std::_Exit(refused && kept == first && queue.waiting() == 0 ? 0 : 1);
}

TEST(BodyQueueDeathTest, RefusesADeliveryWhoseMemoryCannotBeHad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(deliverBeyondTheMemoryLeft(), testing::ExitedWithCode(0), "");
}

#endif

} // namespace
} // namespace torvash
