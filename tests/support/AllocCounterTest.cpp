/*
 * Checks the counting operator new by comparing two readings, since the process has already
 * allocated before a test starts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/AllocCounter.h"

namespace {

// Over-aligned, so creating one takes the align_val_t form of new.
struct alignas(64) Wide {
    char bytes[64];
};

TEST(AllocCounterTest, CountsEveryFormOfNew) {
    const long before = support::AllocationCount();
    auto one = std::make_unique<int>(1);
    auto many = std::make_unique<int[]>(8);
    auto wide = std::make_unique<Wide>();
    EXPECT_EQ(support::AllocationCount() - before, 3);
}

TEST(AllocCounterTest, NothingCountedWithoutAllocation) {
    std::vector<int> v;
    // Reserved before the first reading, so the 16 pushes never grow the buffer.
    v.reserve(16);
    const long before = support::AllocationCount();
    for (int i = 0; i < 16; ++i) v.push_back(i);
    EXPECT_EQ(support::AllocationCount(), before);
}

}  // namespace
