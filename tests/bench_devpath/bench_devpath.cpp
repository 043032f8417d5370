// Device path to text over the corpus of realistic paths, in nodes per
// second, next to two floors measured in the same run: one copy of each
// finished output text, and the same text built the way a text buffer must
// build it, node text by node text into a growing pool block. And long paths,
// whose time per node should stay flat as they grow.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "smm/devpath_text/devpath_to_text.h"
#include "sim/smm/heap_pool.h"
#include "tests/devpath_corpus/devpath_corpus.h"

namespace {

struct Corpus {
  std::vector<std::vector<uint8_t>> Paths;
  std::vector<std::u16string> Texts;
  // Per path, the pieces that make up its text in order: each node's text,
  // and the "/" or "," between nodes.
  std::vector<std::vector<std::u16string>> Pieces;
  int64_t Nodes = 0;
  int64_t TextBytes = 0;
};

std::u16string NodeText(const uint8_t* Node, size_t Length) {
  CHAR16* text = nullptr;
  if (DeviceNodeToText(Node, Length, FALSE, TRUE, &text, nullptr) != EFI_SUCCESS) {
    std::abort();
  }
  std::u16string result(reinterpret_cast<const char16_t*>(text));
  PoolFree(text);
  return result;
}

// Splits a path into the pieces its text is joined from; they must give the
// corpus text back, or the floor would copy something else.
std::vector<std::u16string> SplitIntoPieces(const std::vector<uint8_t>& Path, const std::u16string& Text) {
  std::vector<std::u16string> pieces;
  bool afterNode = false;
  for (size_t offset = 0; offset + 4 <= Path.size();) {
    const uint8_t* node = Path.data() + offset;
    const size_t length = node[2] | (node[3] << 8);
    if (node[0] == EndDevicePathType && node[1] == EndEntireSubType) {
      break;
    }
    if (node[0] == EndDevicePathType && node[1] == EndInstanceSubType) {
      pieces.push_back(u",");
      afterNode = false;
    } else {
      if (afterNode) {
        pieces.push_back(u"/");
      }
      pieces.push_back(NodeText(node, length));
      afterNode = true;
    }
    offset += length;
  }
  std::u16string joined;
  for (const std::u16string& piece : pieces) {
    joined += piece;
  }
  if (joined != Text) {
    std::abort();
  }
  return pieces;
}

const Corpus& LoadCorpus() {
  UseHeapPool();
  static const Corpus corpus = [] {
    Corpus c;
    for (const devpath_corpus::CorpusPath& path : devpath_corpus::Paths()) {
      c.Paths.push_back(devpath_corpus::Bytes(path));
      c.Texts.push_back(devpath_corpus::Text16(path));
      c.Pieces.push_back(SplitIntoPieces(c.Paths.back(), c.Texts.back()));
      c.Nodes += static_cast<int64_t>(devpath_corpus::NodeCount(c.Paths.back()));
      c.TextBytes += static_cast<int64_t>((c.Texts.back().size() + 1) * 2);
    }
    return c;
  }();
  return corpus;
}

void BM_CorpusToText(benchmark::State& state) {
  UseHeapPool();
  const Corpus& corpus = LoadCorpus();
  for (auto _ : state) {
    for (const std::vector<uint8_t>& path : corpus.Paths) {
      CHAR16* text = nullptr;
      DevicePathToText(path.data(), path.size(), FALSE, TRUE, &text, nullptr);
      benchmark::DoNotOptimize(text);
      PoolFree(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * corpus.Nodes);
  state.SetBytesProcessed(state.iterations() * corpus.TextBytes);
}
BENCHMARK(BM_CorpusToText);

// The floor: copying the finished texts (terminators included) into a buffer.
void BM_CorpusCopyFloor(benchmark::State& state) {
  const Corpus& corpus = LoadCorpus();
  std::vector<CHAR16> buffer(4096);
  for (auto _ : state) {
    for (const std::u16string& text : corpus.Texts) {
      std::memcpy(buffer.data(), text.c_str(), (text.size() + 1) * 2);
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * corpus.Nodes);
  state.SetBytesProcessed(state.iterations() * corpus.TextBytes);
}
BENCHMARK(BM_CorpusCopyFloor);

// A fairer floor for a routine that hands out a pool block: the same texts
// copied into a fresh pool block each, which is then given back.
void BM_CorpusCopyToPoolFloor(benchmark::State& state) {
  UseHeapPool();
  const Corpus& corpus = LoadCorpus();
  for (auto _ : state) {
    for (const std::u16string& text : corpus.Texts) {
      VOID* block = PoolAllocateCopy((text.size() + 1) * 2, text.c_str());
      benchmark::DoNotOptimize(block);
      PoolFree(block);
    }
  }
  state.SetItemsProcessed(state.iterations() * corpus.Nodes);
  state.SetBytesProcessed(state.iterations() * corpus.TextBytes);
}
BENCHMARK(BM_CorpusCopyToPoolFloor);

// The floor of a text buffer: each path's text copied piece by piece into a
// TextBuffer given room for the whole text once (as the conversion gives it
// room for the whole path) and checked for room before each piece, then
// handed out as a pool block and given back.
void BM_CorpusPieceCopyFloor(benchmark::State& state) {
  UseHeapPool();
  const Corpus& corpus = LoadCorpus();
  for (auto _ : state) {
    for (size_t i = 0; i < corpus.Pieces.size(); i++) {
      TextBuffer text = {};
      TextBufferReserve(&text, corpus.Texts[i].size());
      for (const std::u16string& piece : corpus.Pieces[i]) {
        TextBufferReserve(&text, piece.size());
        std::memcpy(text.Chars + text.CharCount, piece.data(), piece.size() * 2);
        text.CharCount += piece.size();
        text.Chars[text.CharCount] = 0;
      }
      benchmark::DoNotOptimize(text.Chars);
      PoolFree(text.Chars);
    }
  }
  state.SetItemsProcessed(state.iterations() * corpus.Nodes);
  state.SetBytesProcessed(state.iterations() * corpus.TextBytes);
}
BENCHMARK(BM_CorpusPieceCopyFloor);

// One path of many nodes: the boot-disk corpus path repeated as instances.
void BM_LongPathToText(benchmark::State& state) {
  UseHeapPool();
  const std::vector<uint8_t> one = LoadCorpus().Paths[0];
  std::vector<uint8_t> path;
  int64_t nodes = 0;
  for (int64_t i = 0; i < state.range(0); i++) {
    path.insert(path.end(), one.begin(), one.end() - 4);
    path.insert(path.end(), {0x7F, 0x01, 0x04, 0x00});
    nodes += static_cast<int64_t>(devpath_corpus::NodeCount(one)) + 1;
  }
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  for (auto _ : state) {
    CHAR16* text = nullptr;
    DevicePathToText(path.data(), path.size(), FALSE, TRUE, &text, nullptr);
    benchmark::DoNotOptimize(text);
    PoolFree(text);
  }
  state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BM_LongPathToText)->RangeMultiplier(10)->Range(1, 1000);

}  // namespace
