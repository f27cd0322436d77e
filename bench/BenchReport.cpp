/*
 * Records each benchmark's time per iteration while Google Benchmark prints its usual console
 * table, then compares named pairs of benchmarks in a second table. TRatioReporter fills its two
 * maps from every run it is handed. RunWithRatios reads those maps only after
 * RunSpecifiedBenchmarks returns. It turns any ratio above its ceiling, or a pair with a ceiling
 * where only one side ran, into exit code 1.
 */
#include "BenchReport.h"

#include <cstdio>

void TRatioReporter::ReportRuns(const std::vector<Run>& ARuns) {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run& run : ARuns) {
        // An errored or empty run stores nothing, so any pair that needs it is treated as not run
        // below.
        if (run.error_occurred || run.iterations == 0) continue;
        const std::string name = run.benchmark_name();
        // Dividing out the unit's multiplier gives seconds, so pairs timed in different units
        // still compare. For example, 2.5 ms under kMillisecond's 1e3 gives 0.0025.
        Seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (const auto it = run.counters.find("bytes_per_second"); it != run.counters.end())
            BytesPerSecond[name] = it->second;
    }
}

int RunWithRatios(int argc, char** argv, const std::vector<TRatio>& APairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-48s %-48s %12s %8s\n", "ours", "baseline", "time ratio", "ceiling");
    int passed = 0;
    for (const auto& [ours, baseline, ceiling] : APairs) {
        const auto a = reporter.Seconds.find(ours);
        const auto b = reporter.Seconds.find(baseline);
        const bool haveA = a != reporter.Seconds.end(), haveB = b != reporter.Seconds.end();
        if (!haveA || !haveB) {
            // Neither ran: filtered out. One alone: the other failed or was renamed.
            if (ceiling > 0 && haveA != haveB) {
                std::printf("%-48s %-48s %12s   FAILED: one of the two did not run\n", ours.c_str(),
                            baseline.c_str(), "-");
                ++passed;
            }
            continue;
        }
        // For example, 0.004 s against 0.010 s gives 0.40x, which stays under a 0.5 ceiling.
        const double ratio = a->second / b->second;
        std::printf("%-48s %-48s %11.2fx", ours.c_str(), baseline.c_str(), ratio);
        if (ceiling > 0) std::printf(" %7.2fx", ceiling);
        const auto ma = reporter.BytesPerSecond.find(ours);
        const auto mb = reporter.BytesPerSecond.find(baseline);
        if (ma != reporter.BytesPerSecond.end() && mb != reporter.BytesPerSecond.end())
            std::printf("   %.1f MB/s vs %.1f MB/s", ma->second / 1e6, mb->second / 1e6);
        if (ceiling > 0 && ratio > ceiling) {
            std::printf("   FAILED: above the ceiling");
            ++passed;
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    if (passed > 0) std::printf("%d ratio(s) above their ceiling\n", passed);
    return passed > 0 ? 1 : 0;
}
