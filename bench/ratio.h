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
    std::map<std::string, double> ratios;  // the `ratio` counter of those measured against a floor
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedCPUTime();
            wall[r.benchmark_name()] = r.GetAdjustedRealTime();
            if (auto it = r.counters.find("ratio"); it != r.counters.end()) ratios[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace brivane::bench
