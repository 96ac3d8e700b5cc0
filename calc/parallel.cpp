#include "calc/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

namespace {

// A few threads that wait for one job at a time. Kept for the whole run, so a
// call costs a wake-up, not a thread start.
class TWorkers {
public:
    TWorkers()
    {
        const unsigned hw = std::thread::hardware_concurrency();
        const int n = std::clamp(int(hw) - 1, 0, 7);
        for (int i = 0; i < n; ++i)
            FThreads.emplace_back([this] { Serve(); });
    }
    ~TWorkers()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        for (std::thread& t : FThreads)
            t.join();
    }
    int Threads() const { return int(FThreads.size()) + 1; }

    // False when another call holds the workers. The range is cut into more
    // chunks than threads and each takes the next free one, so a worker slow
    // to wake leaves its share to the others instead of holding them up.
    bool TryRun(int count, const std::function<void(int, int)>& job)
    {
        std::unique_lock busy(FBusy, std::try_to_lock);
        if (!busy.owns_lock())
            return false;
        {
            std::lock_guard lock(FMutex);
            FJob = &job;
            FCount = count;
            FChunks = std::min(count, 4 * Threads());
            FNext = 0;
            FRemaining = FChunks;
            ++FGeneration;
        }
        FWake.notify_all();
        Work(job);
        std::unique_lock lock(FMutex);
        FDone.wait(lock, [this] { return FRemaining == 0 && FActive == 0; });
        FJob = nullptr;
        return true;
    }

private:
    void Work(const std::function<void(int, int)>& job)
    {
        for (int c; (c = FNext.fetch_add(1)) < FChunks;) {
            const int begin = int(long(FCount) * c / FChunks), end = int(long(FCount) * (c + 1) / FChunks);
            if (begin < end)
                job(begin, end);
            if (FRemaining.fetch_sub(1) == 1) {
                std::lock_guard lock(FMutex);
                FDone.notify_all();
            }
        }
    }
    void Serve()
    {
        unsigned seen = 0;
        for (;;) {
            const std::function<void(int, int)>* job;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(lock, [&] { return FStop || FGeneration != seen; });
                if (FStop)
                    return;
                seen = FGeneration;
                if (!FJob)
                    continue; // woke after the job was over
                job = FJob;
                ++FActive;
            }
            Work(*job);
            {
                std::lock_guard lock(FMutex);
                --FActive;
            }
            FDone.notify_all();
        }
    }

    std::vector<std::thread> FThreads;
    std::mutex FBusy; // one job at a time
    std::mutex FMutex;
    std::condition_variable FWake, FDone;
    const std::function<void(int, int)>* FJob = nullptr;
    int FCount = 0, FChunks = 1, FActive = 0;
    std::atomic<int> FNext{0}, FRemaining{0};
    unsigned FGeneration = 0;
    bool FStop = false;
};

thread_local int gSequential = 0;

TWorkers& Workers()
{
    static TWorkers workers;
    return workers;
}

} // namespace

TSequentialScope::TSequentialScope()
{
    ++gSequential;
}

TSequentialScope::~TSequentialScope()
{
    --gSequential;
}

int ParallelThreads()
{
    return Workers().Threads();
}

void ParallelFor(int count, int minParallel, const std::function<void(int, int)>& job)
{
    if (count <= 0)
        return;
    if (count < minParallel || gSequential > 0 || Workers().Threads() < 2 || !Workers().TryRun(count, job))
        job(0, count);
}

} // namespace qm
