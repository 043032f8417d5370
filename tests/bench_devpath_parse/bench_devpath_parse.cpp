// Throughput of whole-path parsing on the corpus of realistic paths, and its
// growth with the number of nodes and with the length of one node's text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "sim/smm/smm_sim.h"
#include "smm/devpath_parse/devpath_from_text.h"
#include "tests/devpath_corpus/devpath_corpus.h"

namespace {

// The simulated SMRAM pool hands out space without reuse; the environment
// is rebuilt (outside the timed region) before it runs dry.
class BenchPool {
 public:
  BenchPool() { Load(); }
  ~BenchPool() { sim::UnloadBoardSmm(); }

  // Call once per iteration with an upper bound of the bytes it allocates.
  void Spend(benchmark::State& State, size_t Bytes) {
    spent_ += Bytes;
    if (spent_ > sim::SmmEnvironment::SmramSize / 2) {
      State.PauseTiming();
      sim::UnloadBoardSmm();
      env_.reset();
      Load();
      State.ResumeTiming();
    }
  }

 private:
  void Load() {
    env_ = std::make_unique<sim::SmmEnvironment>();
    sim::LoadBoardSmm(*env_);
    spent_ = 0;
  }
  std::unique_ptr<sim::SmmEnvironment> env_;
  size_t spent_ = 0;
};

// Bytes a parse of Text may take from the pool: the parameter copies, the
// nodes, the result block and its growth steps, and a red zone per block.
size_t PoolBound(const std::u16string& Text, size_t Nodes) { return 8 * Text.size() + 256 * (Nodes + 8); }

void ParseLoop(benchmark::State& State, const std::u16string& Text, size_t Nodes) {
  BenchPool pool;
  for (auto _ : State) {
    pool.Spend(State, PoolBound(Text, Nodes));
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = DevicePathFromText(Text.c_str(), &size, nullptr);
    if (path == nullptr) {
      State.SkipWithError("the text was refused");
      break;
    }
    benchmark::DoNotOptimize(path);
    PoolFree(path);
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * Nodes));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));  // characters
}

void BM_ParseCorpusPath(benchmark::State& State, const devpath_corpus::CorpusPath* Path) {
  ParseLoop(State, devpath_corpus::Text16(*Path), devpath_corpus::NodeCount(devpath_corpus::Bytes(*Path)));
}

// The whole corpus, one path after the other, as one iteration.
void BM_ParseWholeCorpus(benchmark::State& State) {
  std::u16string all;
  size_t nodes = 0;
  for (const auto& path : devpath_corpus::Paths()) {
    all += (all.empty() ? u"" : u",") + devpath_corpus::Text16(path);
    nodes += devpath_corpus::NodeCount(devpath_corpus::Bytes(path));
  }
  ParseLoop(State, all, nodes);
}
BENCHMARK(BM_ParseWholeCorpus);

// N realistic nodes in one path: time per node should stay flat.
void BM_ParseManyNodes(benchmark::State& State) {
  const size_t nodes = static_cast<size_t>(State.range(0));
  const std::u16string unit = u"Pci(0x1C,0x4)/Sata(0x0,0xFFFF,0x0)/USB(0x3,0x0)/";
  std::u16string text;
  for (size_t i = 0; i < nodes / 3; i++) text += unit;
  ParseLoop(State, text, nodes / 3 * 3);
  State.SetComplexityN(static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseManyNodes)->RangeMultiplier(4)->Range(48, 48 << 10)->Complexity(benchmark::oN);

// One node whose text grows: vendor data, a URI and an _ADR list.
void BM_ParseLongVendorData(benchmark::State& State) {
  const std::u16string text =
      u"VenHw(12345678-9ABC-DEF0-1122-334455667788," + std::u16string(State.range(0), u'a') + u")";
  ParseLoop(State, text, 1);
  State.SetComplexityN(static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseLongVendorData)->RangeMultiplier(4)->Range(64, 64 << 10)->Complexity(benchmark::oN);

void BM_ParseLongAdrList(benchmark::State& State) {
  std::u16string text = u"AcpiAdr(0x80010100";
  for (int64_t i = 1; i < State.range(0); i++) text += u",0x80010100";
  text += u")";
  ParseLoop(State, text, 1);
  State.SetComplexityN(static_cast<int64_t>(text.size()));
}
// 16,382 values is the most a node's Length can state.
BENCHMARK(BM_ParseLongAdrList)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16382)->Complexity(benchmark::oN);

void BM_ParseLongFilePath(benchmark::State& State) {
  const std::u16string text = u"PciRoot(0x0)/\\" + std::u16string(State.range(0), u'f');
  ParseLoop(State, text, 2);
  State.SetComplexityN(static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseLongFilePath)->RangeMultiplier(4)->Range(64, 16 << 10)->Complexity(benchmark::oN);

// One benchmark per corpus path, named after it.
const bool corpusRegistered = [] {
  for (const auto& path : devpath_corpus::Paths()) {
    benchmark::RegisterBenchmark((std::string("BM_ParseCorpusPath/") + path.Name).c_str(), BM_ParseCorpusPath, &path);
  }
  return true;
}();

}  // namespace
