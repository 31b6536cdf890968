// Nearest point and inverse arc length on 10,000 random cubics; the time is per call.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geom/bezier.h"

namespace bench_geom {

using brivane::geom::CubicBez;
using brivane::geom::Point;

namespace {

// Parallel arrays: index i picks a curve, its query point and its fraction, so all three must stay
// equally long, as the loops wrap on the size of `curves` alone.
struct Input {
    std::vector<CubicBez> curves;
    std::vector<Point> points;
    std::vector<double> fractions;
};

const Input& input() {
    static const Input in = [] {
        Input r;
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> u(-500.0, 500.0);
        std::uniform_real_distribution<double> f(0.0, 1.0);
        for (int i = 0; i < 10000; ++i) {
            // Braced lists evaluate left to right, so the fixed seed gives the same draws in the
            // same order; an added or moved draw changes every later case.
            r.curves.push_back({{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}});
            r.points.push_back({u(rng), u(rng)});
            r.fractions.push_back(f(rng));
        }
        return r;
    }();
    return in;
}

void BM_NearestPoint(benchmark::State& state) {
    const Input& in = input();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.curves[i].nearest(in.points[i], 1e-6));
        // One call per iteration keeps the reported time per call; after index 9999 the walk
        // returns to 0.
        i = (i + 1) % in.curves.size();
    }
}
BENCHMARK(BM_NearestPoint);

void BM_InverseArcLength(benchmark::State& state) {
    const Input& in = input();
    std::vector<double> lengths;
    // Measured before the timed loop, so the inverse's time leaves this out. A fraction of 0.25 on
    // a length of 800 asks for the point at 200.
    for (const auto& c : in.curves) lengths.push_back(c.arclen(1e-3));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.curves[i].inv_arclen(in.fractions[i] * lengths[i], 1e-4));
        i = (i + 1) % in.curves.size();
    }
}
BENCHMARK(BM_InverseArcLength);

void BM_ArcLength(benchmark::State& state) {
    const Input& in = input();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.curves[i].arclen(1e-3));
        i = (i + 1) % in.curves.size();
    }
}
BENCHMARK(BM_ArcLength);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_geom
