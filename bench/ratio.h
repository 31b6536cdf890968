#pragma once
// A console reporter that also keeps each benchmark's CPU and wall time per iteration, so that a
// program can print its ratios to the peer measured in the same run.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace brivane::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;  // CPU time: steadier than wall time on a busy machine
    std::map<std::string, double> wall;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedCPUTime();
            wall[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace brivane::bench
