#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Runs the registered benchmarks with the usual console output, then prints, for each pair of
// (ours, baseline) benchmark names, the ratio of their times per iteration, so the baseline
// always stands beside the figure in the same run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the figures are meant to be pasted into the README.
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& ARuns) override;
    std::map<std::string, double> Seconds;  // real time per iteration, by benchmark name
    std::map<std::string, double> BytesPerSecond;
};

// Two benchmarks of one run side by side: ours against its baseline. With a ceiling, a ratio
// above it (or a pair that did not run while one of its two did) fails the run: the benchmark
// stage of the test command filters the pairs it runs, and a slowdown shows there.
struct TRatio {
    std::string Ours;
    std::string Baseline;
    double Ceiling = 0;  // none at 0
};

// Returns the exit code: 1 when a ratio passed its ceiling.
int RunWithRatios(int argc, char** argv, const std::vector<TRatio>& APairs);
