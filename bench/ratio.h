#pragma once
// A console reporter that also keeps each benchmark's CPU time per iteration, so that a program can
// print its ratios to the peer measured in the same run.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace brivane::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();  // steadier than wall time on a busy machine
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace brivane::bench
