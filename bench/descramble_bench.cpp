// SPDX-License-Identifier: GPL-2.0-or-later
// The descrambler over one P16256-sized container: the bulk loop the package
// load runs against the plain register step, one byte at a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "packages/container.h"

namespace {

// 2u << 20 is 2,097,152 bytes. Both benchmarks use this size for the data and for the throughput
// figure, so their MB/s values compare directly.
constexpr std::size_t kContainerBytes = 2u << 20;
constexpr isp::ContainerSeeds kSeeds{0x1234ABCD, 0x0BADF00D};

std::vector<uint8_t> RandomData() {
  // The fixed seed gives both benchmarks the same bytes on every run.
  std::mt19937 random(7);
  std::vector<uint8_t> data(kContainerBytes);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  return data;
}

void BulkLoop(benchmark::State& state) {
  const std::vector<uint8_t> source = RandomData();
  std::vector<uint8_t> data;
  for (auto _ : state) {
    // The copy restores the scrambled input for each pass. It is timed here and in PlainStep
    // alike, so it adds the same cost to both.
    data = source;
    benchmark::DoNotOptimize(isp::Descramble(data, kSeeds));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kContainerBytes);
}
BENCHMARK(BulkLoop)->Unit(benchmark::kMillisecond);

void PlainStep(benchmark::State& state) {
  const std::vector<uint8_t> source = RandomData();
  std::vector<uint8_t> data;
  for (auto _ : state) {
    data = source;
    // A new descrambler per pass starts again from the seeds. Reading Check() at the end keeps the
    // compiler from dropping the work.
    isp::Descrambler descrambler(kSeeds);
    for (uint32_t j = 0; j < data.size(); ++j) data[j] = descrambler.DescrambleByte(data[j], j);
    benchmark::DoNotOptimize(descrambler.Check());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kContainerBytes);
}
BENCHMARK(PlainStep)->Unit(benchmark::kMillisecond);

}  // namespace
