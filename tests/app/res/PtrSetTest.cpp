// The flat pointer set against std::unordered_set under a long mixed run: deletions in
// the middle of probe runs are where open addressing goes wrong.
#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "app/res/PtrSet.h"

TEST(PtrSet, MatchesAReferenceSetThroughInsertsErasesAndGrowth) {
    std::vector<char> pool(4096);  // neighbouring addresses, as pooled objects tend to be
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    PtrSet set;
    std::unordered_set<const void*> ref;
    for (int step = 0; step < 200000; ++step) {
        const void* p = &pool[pick(rng)];
        switch (rng() % 3) {
            case 0:
            case 1:
                ASSERT_EQ(set.insert(p), ref.insert(p).second) << step;
                break;
            default:
                ASSERT_EQ(set.erase(p), ref.erase(p) == 1) << step;
        }
        ASSERT_EQ(set.size(), ref.size()) << step;
    }
    for (std::size_t i = 0; i < pool.size(); ++i)
        ASSERT_EQ(set.contains(&pool[i]), ref.count(&pool[i]) == 1) << i;
}

TEST(PtrSet, NullIsNeverAMember) {
    PtrSet set;
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_FALSE(set.contains(nullptr));
    EXPECT_FALSE(set.erase(nullptr));
    int x = 0;
    EXPECT_TRUE(set.insert(&x));
    set.clear();
    EXPECT_FALSE(set.contains(&x));
    EXPECT_EQ(set.size(), 0u);
}
