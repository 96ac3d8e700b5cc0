#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "calc/parallel.h"

namespace qm {
namespace {

// Every index is run exactly once, in chunks that do not overlap, however
// the range is cut and whoever else is using the workers at the time.
TEST(ParallelFor, RunsEveryIndexOnceAlsoWhenCalledFromSeveralThreads)
{
    auto check = [](int count, int minParallel) {
        std::vector<std::atomic<int>> seen(std::size_t(count > 0 ? count : 1));
        ParallelFor(count, minParallel, [&](int begin, int end) {
            ASSERT_LE(0, begin);
            ASSERT_LT(begin, end);
            ASSERT_LE(end, count);
            for (int i = begin; i < end; ++i)
                seen[std::size_t(i)].fetch_add(1);
        });
        for (int i = 0; i < count; ++i)
            if (seen[std::size_t(i)].load() != 1)
                return false;
        return true;
    };
    for (int count : {0, 1, 2, 7, 31, 445, 10000})
        for (int minParallel : {1, 64, 1 << 30})
            EXPECT_TRUE(check(count, minParallel)) << count << " " << minParallel;

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                if (!check(445, 1))
                    ++failures;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(ParallelThreads(), 1);
}

} // namespace
} // namespace qm
