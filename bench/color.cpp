// Colour kernel costs: the press model's separation, display conversion through the active
// engine, per-pixel proof lookups and swatch-exchange reading.

#include <benchmark/benchmark.h>

#include "color/ase.h"
#include "color/cms.h"
#include "color/generic.h"
#include "color/proof.h"

namespace bench_color {

using namespace brivane::color;

// Times one colour operation per benchmark, with models, lookup tables and encoded bytes prepared
// before the loop so that only the operation itself is measured. Each result goes through
// DoNotOptimize, since the compiler could otherwise drop work whose value is unused.
static void BM_GenericSeparate(benchmark::State& state) {
    const auto model = cms::generic();
    float a = -40;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->separate({55, a, 20}));
        // Sweeps a from -40 up to 41 and then restarts, 82 distinct inputs, so the loop doesn't
        // repeat one constant colour.
        a = a > 40 ? -40 : a + 1;
    }
}
BENCHMARK(BM_GenericSeparate);

static void BM_GenericGamutMapPerceptual(benchmark::State& state) {
    const auto model = cms::generic();
    (void)model->gbd();
    // The boundary call above ran once untimed, so a first-call cost there stays out of these
    // iterations.
    for (auto _ : state) benchmark::DoNotOptimize(model->gamut_map({50, 60, -80}, Intent::Perceptual, true));
}
BENCHMARK(BM_GenericGamutMapPerceptual);

static void BM_CmykToRgbGeneric(benchmark::State& state) {
    const Color c = Color::cmyk(0.3f, 0.5f, 0.1f, 0.2f);
    for (auto _ : state) benchmark::DoNotOptimize(c.to_rgb());
}
BENCHMARK(BM_CmykToRgbGeneric);

static void BM_RgbToRgbFastPath(benchmark::State& state) {
    const Color c = Color::rgb(0.3f, 0.5f, 0.1f);
    for (auto _ : state) benchmark::DoNotOptimize(c.to_rgb());
}
BENCHMARK(BM_RgbToRgbFastPath);

static void BM_ProofLutApply(benchmark::State& state) {
    ProofSetup setup;
    setup.target.kind = ProofTarget::Kind::Protanopia;
    const auto lut = cms::active()->proof_lut(setup);
    float r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lut->apply({r, 0.5f, 0.25f}));
        // The wrap is tested after the lookup, so the last red applied before restarting at 0 is 1
        // or slightly more.
        r = r >= 1 ? 0 : r + 0.001f;
    }
}
BENCHMARK(BM_ProofLutApply);

static void BM_AseRead(benchmark::State& state) {
    std::vector<Swatch> list;
    for (int i = 0; i < 200; ++i)
        list.push_back({"Swatch " + std::to_string(i),
                        SwatchValue::Color{Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f), ColorType::Process}, false, true,
                        false});
    const auto bytes = ase::write(list);
    for (auto _ : state) benchmark::DoNotOptimize(ase::read(bytes));
    // The library expects the total for the whole run, hence iterations times the encoded size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_AseRead);

BENCHMARK_MAIN();

}  // namespace bench_color
