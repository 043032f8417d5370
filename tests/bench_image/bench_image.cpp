// Emulated instructions per second: FlexIoPei.efi's sideband poll loop (a
// bridge that never finishes a message, run to an instruction budget) and its
// typical pass (the built-in scenario, entry and callback, translated afresh
// and again with its code already translated), next to the emulator's own
// speed on tight loops with no hook at all, measured in the same run.
//
// Only the emulation is timed, not loading the image or building the board,
// and the time is the thread's processor time: the machine is shared and its
// wall-clock speed moves while the benchmark runs.
#include <benchmark/benchmark.h>
#include <unicorn/unicorn.h>

#include <ctime>

#include "sim/image/image_sim.h"
#include "sim/pei/board.h"
#include "tools/flexio-sim/image_pass.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace {

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times `body` for the benchmark and adds the instructions it reports.
template <class Body>
void TimeIteration(benchmark::State& state, uint64_t& instructions, Body&& body) {
  const double start = ThreadSeconds();
  instructions += body();
  state.SetIterationTime(ThreadSeconds() - start);
}

void SetRate(benchmark::State& state, uint64_t instructions) {
  state.counters["insn_per_s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// An example board with its bases applied, as flexio-sim reads it.
flexio_sim::json ScenarioFile(const std::string& name) {
  return flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + name);
}

uint64_t Instructions(const std::vector<sim::image::CallFigures>& figures, size_t from = 0) {
  uint64_t n = 0;
  for (size_t i = from; i < figures.size(); ++i) n += figures[i].instructions;
  return n;
}

// A bridge that never finishes: the pass spends its budget in the status poll
// (a call of MmioRead16 per read: two stack writes, two stack reads and the
// status register read, about a dozen instructions).
void BM_ImagePollLoop(benchmark::State& state) {
  const uint64_t budget = 20'000'000;
  const flexio_sim::json scenario = ScenarioFile("locked-pads-stuck-bridge.json");
  uint64_t instructions = 0;
  for (auto _ : state) {
    sim::Board board;
    flexio_sim::LoadScenario(scenario, board);
    sim::image::PeiImageHarness image(board, FLEXIO_PEI_IMAGE, {.instructionBudget = budget});
    TimeIteration(state, instructions, [&]() -> uint64_t {
      try {
        flexio_sim::RunImagePass(board, image);
        state.SkipWithError("the stuck bridge did not hang");
      } catch (const sim::image::ImageHang&) {
      }
      return budget;
    });
  }
  SetRate(state, instructions);
}
BENCHMARK(BM_ImagePollLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

// The typical pass on a fresh board and harness. Translated: its callback
// timed once more on the same board and harness, its code already
// translated (the board now in the state the first pass left); otherwise
// the whole pass, every block translated first.
void TypicalPass(benchmark::State& state, bool translated) {
  const flexio_sim::json scenario = flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario());
  uint64_t instructions = 0;
  for (auto _ : state) {
    sim::Board board;
    flexio_sim::LoadScenario(scenario, board);
    sim::image::PeiImageHarness image(board, FLEXIO_PEI_IMAGE);
    if (translated) flexio_sim::RunImagePass(board, image);
    const size_t before = image.Figures().size();
    TimeIteration(state, instructions, [&] {
      if (translated) board.InstallConfigTrigger();
      else flexio_sim::RunImagePass(board, image);
      return Instructions(image.Figures(), before);
    });
  }
  SetRate(state, instructions);
}

void BM_ImageTypicalPass(benchmark::State& state) { TypicalPass(state, false); }
BENCHMARK(BM_ImageTypicalPass)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImageTypicalPassTranslated(benchmark::State& state) { TypicalPass(state, true); }
BENCHMARK(BM_ImageTypicalPassTranslated)->UseManualTime()->Unit(benchmark::kMillisecond);

// The emulator alone, 32-bit, no hooks: "<body>; dec ecx; jnz" five million
// times. Without a store ("inc eax; dec eax") it shows the emulator's top
// speed; with one ("push eax; pop eax") what each store to emulated RAM costs.
void BM_UnicornTightLoop(benchmark::State& state) {
  const bool store = state.range(0) != 0;
  const uint64_t iterations = 5'000'000;
  const uint64_t code = 0x10000, stack = 0x20000;
  const uint8_t noStore[] = {0x40, 0x48, 0x49, 0x75, 0xFB};
  const uint8_t withStore[] = {0x50, 0x58, 0x49, 0x75, 0xFB};
  uc_engine* uc = nullptr;
  uc_open(UC_ARCH_X86, UC_MODE_32, &uc);
  uc_mem_map(uc, code, 0x1000, UC_PROT_ALL);
  uc_mem_map(uc, stack, 0x1000, UC_PROT_ALL);
  uc_mem_write(uc, code, store ? withStore : noStore, sizeof noStore);
  uint64_t instructions = 0;
  for (auto _ : state) {
    uint32_t count = static_cast<uint32_t>(iterations), sp = stack + 0x800;
    uc_reg_write(uc, UC_X86_REG_ECX, &count);
    uc_reg_write(uc, UC_X86_REG_ESP, &sp);
    TimeIteration(state, instructions, [&]() -> uint64_t {
      uc_err err = uc_emu_start(uc, code, code + sizeof noStore, 0, 0);
      if (err != UC_ERR_OK) state.SkipWithError(uc_strerror(err));
      return 4 * iterations;
    });
  }
  uc_close(uc);
  SetRate(state, instructions);
}
BENCHMARK(BM_UnicornTightLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->ArgName("store")->Arg(0)->Arg(1);

}  // namespace
