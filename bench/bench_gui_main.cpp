#include <benchmark/benchmark.h>

#include <QApplication>

// GUI benchmarks need a QApplication; the offscreen platform keeps them headless.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
