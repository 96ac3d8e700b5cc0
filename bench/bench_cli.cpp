// quillmark-calc as a script runs it: the whole process, start to exit, for
// one curve of a built-in, beside /bin/true and a C++ program that only prints
// the curve's 445 lines. Each reports x_true, its time over that of /bin/true
// run in turn with it, so a loaded machine slows both alike.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs `argv` with its output dropped; the wall time from start to exit, in seconds.
double RunSeconds(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawn(&child, args[0], &files, nullptr, args.data(), environ);
    int status = 0;
    if (!failed)
        waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&files);
    if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " did not run");
    return std::chrono::duration<double>(end - start).count();
}

void Process(benchmark::State& state, const std::vector<std::string>& argv)
{
    double own = 0, reference = 0;
    for (auto _ : state) {
        const double seconds = RunSeconds(argv);
        state.SetIterationTime(seconds);
        own += seconds;
        reference += RunSeconds({"/bin/true"});
    }
    state.counters["x_true"] = own / reference;
}

void BM_RunTrue(benchmark::State& state)
{
    Process(state, {"/bin/true"});
}
BENCHMARK(BM_RunTrue)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_RunPrintLines(benchmark::State& state)
{
    Process(state, {QM_PRINT_LINES_EXE});
}
BENCHMARK(BM_RunPrintLines)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// The default curve: Marshall, the controls at 50, medium resolution.
void BM_RunCalcOneCurve(benchmark::State& state)
{
    Process(state, {QM_CALC_EXE});
}
BENCHMARK(BM_RunCalcOneCurve)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_RunCalcOneCurveFender(benchmark::State& state)
{
    Process(state, {QM_CALC_EXE, "--circuit", "Fender", "--treble", "100"});
}
BENCHMARK(BM_RunCalcOneCurveFender)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

} // namespace
