// The search of flexio-sim --suggest on each example board, over five boots
// as the documentation runs it, next to a plain run of the same board: the
// outcomes found and every candidate run, against the boots of the run the
// search starts from. The time is the thread's processor time: the machine
// is shared and its wall-clock speed moves while the benchmark runs.
#include <benchmark/benchmark.h>

#include <ctime>

#include "tools/flexio-sim/outcomes.h"
#include "tools/flexio-sim/scenario_compose.h"
#include "tools/flexio-sim/suggest.h"

namespace {

constexpr unsigned kBoots = 5;
const char* const kExamples[] = {"typical-pass.json",  "first-boot.json",   "steady-state.json",
                                 "smbus-tuning.json",  "other-series.json", "locked-pads.json",
                                 "locked-switch-pad.json", "locked-pads-stuck-bridge.json", "absent-root-port.json"};

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

flexio_sim::json Example(benchmark::State& state) {
  const char* name = kExamples[state.range(0)];
  state.SetLabel(name);
  return flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + name);
}

void BM_PlainRun(benchmark::State& state) {
  const flexio_sim::json scenario = Example(state);
  for (auto _ : state) {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(flexio_sim::RunScenario(scenario, kBoots));
    state.SetIterationTime(ThreadSeconds() - start);
  }
}

void BM_Search(benchmark::State& state) {
  const flexio_sim::json scenario = Example(state);
  const flexio_sim::json result = flexio_sim::RunScenario(scenario, kBoots);
  flexio_sim::SearchFigures figures;
  for (auto _ : state) {
    figures = {};
    const double start = ThreadSeconds();
    const auto outcomes = flexio_sim::FindOutcomes(scenario, result, kBoots);
    benchmark::DoNotOptimize(flexio_sim::Suggest(scenario, outcomes, kBoots, &figures));
    state.SetIterationTime(ThreadSeconds() - start);
  }
  state.counters["runs"] = static_cast<double>(figures.runs);
  state.counters["boots"] = static_cast<double>(figures.boots);
  state.counters["probes"] = static_cast<double>(figures.probes);
}

BENCHMARK(BM_PlainRun)->UseManualTime()->Unit(benchmark::kMillisecond)->DenseRange(0, 8);
BENCHMARK(BM_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->DenseRange(0, 8);

}  // namespace
