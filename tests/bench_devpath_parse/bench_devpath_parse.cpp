// Throughput of whole-path parsing on the corpus of realistic paths, and its
// growth with the number of nodes and with the length of one node's text.
// Each parse benchmark has a to-text counterpart over the same path in this
// binary (the bytes the text parses to, printed back), so that one
// interleaved run gives the ratio of the two directions. Beside the time,
// each reports its pool calls per converted path.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "smm/devpath_parse/devpath_from_text.h"
#include "smm/devpath_text/devpath_to_text.h"
#include "sim/smm/heap_pool.h"
#include "tests/devpath_corpus/devpath_corpus.h"

namespace {

struct BenchPath {
  std::u16string Text;
  std::vector<uint8_t> Bytes;
  size_t Nodes;
};

std::vector<uint8_t> ParseOnce(const std::u16string& Text) {
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = DevicePathFromText(Text.c_str(), &size, nullptr);
  if (path == nullptr) {
    return {};
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  std::vector<uint8_t> copy(bytes, bytes + size);
  PoolFree(path);
  return copy;
}

BenchPath FromText(const std::u16string& Text, size_t Nodes) {
  UseHeapPool();
  return {Text, ParseOnce(Text), Nodes};
}

// Pool allocations and frees per converted path, and the characters and
// nodes converted.
void Report(benchmark::State& State, const HeapPoolCounts& Before, size_t PathsPerIteration, size_t Nodes,
            size_t Characters) {
  const HeapPoolCounts& after = HeapPoolCalls();
  const double paths = static_cast<double>(State.iterations() * PathsPerIteration);
  State.counters["allocs_per_path"] = static_cast<double>(after.Allocations - Before.Allocations) / paths;
  State.counters["frees_per_path"] = static_cast<double>(after.Frees - Before.Frees) / paths;
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * Nodes));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Characters));  // characters
}

// Converts each of Paths once per iteration with ConvertPath, which returns
// the pool block it made, or nothing when it refused the path.
template <typename Convert>
void ConvertLoop(benchmark::State& State, const std::vector<BenchPath>& Paths, Convert ConvertPath) {
  UseHeapPool();
  size_t nodes = 0;
  size_t characters = 0;
  for (const BenchPath& path : Paths) {
    nodes += path.Nodes;
    characters += path.Text.size();
  }
  const HeapPoolCounts before = HeapPoolCalls();
  for (auto _ : State) {
    for (const BenchPath& path : Paths) {
      VOID* block = ConvertPath(path);
      if (block == nullptr) {
        State.SkipWithError("the path was refused");
        return;
      }
      benchmark::DoNotOptimize(block);
      PoolFree(block);
    }
  }
  Report(State, before, Paths.size(), nodes, characters);
}

void ParseLoop(benchmark::State& State, const std::vector<BenchPath>& Paths) {
  ConvertLoop(State, Paths, [](const BenchPath& Path) -> VOID* {
    UINTN size = 0;
    return DevicePathFromText(Path.Text.c_str(), &size, nullptr);
  });
}

void ToTextLoop(benchmark::State& State, const std::vector<BenchPath>& Paths) {
  ConvertLoop(State, Paths, [](const BenchPath& Path) -> VOID* {
    CHAR16* text = nullptr;
    DevicePathToText(Path.Bytes.data(), Path.Bytes.size(), FALSE, TRUE, &text, nullptr);
    return text;
  });
}

const std::vector<BenchPath>& Corpus() {
  static const std::vector<BenchPath> corpus = [] {
    std::vector<BenchPath> paths;
    for (const devpath_corpus::CorpusPath& path : devpath_corpus::Paths()) {
      const std::vector<uint8_t> bytes = devpath_corpus::Bytes(path);
      paths.push_back({devpath_corpus::Text16(path), bytes, devpath_corpus::NodeCount(bytes)});
    }
    return paths;
  }();
  return corpus;
}

// The 9 corpus paths, one conversion each, as one iteration.
void BM_ParseWholeCorpus(benchmark::State& State) { ParseLoop(State, Corpus()); }
void BM_CorpusToText(benchmark::State& State) { ToTextLoop(State, Corpus()); }
BENCHMARK(BM_ParseWholeCorpus);
BENCHMARK(BM_CorpusToText);

void BM_ParseCorpusPath(benchmark::State& State, size_t Index) { ParseLoop(State, {Corpus()[Index]}); }

// N realistic nodes in one path: time per node should stay flat.
BenchPath ManyNodes(int64_t Nodes) {
  const std::u16string unit = u"Pci(0x1C,0x4)/Sata(0x0,0xFFFF,0x0)/USB(0x3,0x0)/";
  std::u16string text;
  for (int64_t i = 0; i < Nodes / 3; i++) text += unit;
  return FromText(text, static_cast<size_t>(Nodes / 3 * 3));
}

// One node whose text grows: vendor data, an _ADR list, a file path.
BenchPath LongVendorData(int64_t Digits) {
  return FromText(u"VenHw(12345678-9ABC-DEF0-1122-334455667788," + std::u16string(Digits, u'a') + u")", 1);
}

BenchPath LongAdrList(int64_t Values) {
  std::u16string text = u"AcpiAdr(0x80010100";
  for (int64_t i = 1; i < Values; i++) text += u",0x80010100";
  return FromText(text + u")", 1);
}

BenchPath LongFilePath(int64_t Characters) {
  return FromText(u"PciRoot(0x0)/\\" + std::u16string(Characters, u'f'), 2);
}

// One growth series: how its path is made for an argument, and the arguments.
struct GrowthSeries {
  const char* Name;
  BenchPath (*Make)(int64_t);
  void (*Arguments)(benchmark::internal::Benchmark*);
};

const GrowthSeries Growth[] = {
    {"ManyNodes", ManyNodes, [](auto* B) { B->RangeMultiplier(4)->Range(48, 48 << 10); }},
    {"LongVendorData", LongVendorData, [](auto* B) { B->RangeMultiplier(4)->Range(64, 64 << 10); }},
    // 16,382 values is the most a node's Length can state.
    {"LongAdrList", LongAdrList, [](auto* B) { B->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16382); }},
    {"LongFilePath", LongFilePath, [](auto* B) { B->RangeMultiplier(4)->Range(64, 16 << 10); }},
};

// Both directions of each growth series (BM_Parse<name>, BM_ToText<name>)
// and one parse benchmark per corpus path, named after it.
const bool registered = [] {
  for (const GrowthSeries& series : Growth) {
    for (const bool parse : {true, false}) {
      const std::string name = std::string(parse ? "BM_Parse" : "BM_ToText") + series.Name;
      benchmark::RegisterBenchmark(name.c_str(), [series, parse](benchmark::State& State) {
        const BenchPath path = series.Make(State.range(0));
        (parse ? ParseLoop : ToTextLoop)(State, {path});
        State.SetComplexityN(static_cast<int64_t>(path.Text.size()));
      })->Apply(series.Arguments)->Complexity(benchmark::oN);
    }
  }
  const auto& paths = devpath_corpus::Paths();
  for (size_t i = 0; i < paths.size(); i++) {
    benchmark::RegisterBenchmark((std::string("BM_ParseCorpusPath/") + paths[i].Name).c_str(), BM_ParseCorpusPath, i);
  }
  return true;
}();

}  // namespace
