#pragma once

#include <functional>

namespace qm {

// Runs job(begin, end) over [0, count) in chunks on the program's worker
// threads and the calling thread, and returns when every chunk is done. The
// chunks are disjoint, so work that writes only its own indices gives the same
// result on any number of threads. While the workers serve another call, or
// when `count` is below `minParallel`, the caller runs the whole range itself.
void ParallelFor(int count, int minParallel, const std::function<void(int begin, int end)>& job);

// How many threads ParallelFor uses at most, the caller included.
int ParallelThreads();

// While one lives, ParallelFor on this thread runs the whole range itself.
class TSequentialScope {
public:
    TSequentialScope();
    ~TSequentialScope();
    TSequentialScope(const TSequentialScope&) = delete;
    TSequentialScope& operator=(const TSequentialScope&) = delete;
};

} // namespace qm
