// OBJ8 reading speed on the synthetic aircraft, against the bare cost of its number conversions,
// and the cost of posing an animation chain.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstring>

#include "bench_support.h"
#include "interior/dirt_mesh.h"

namespace {

using namespace qmw;

qmw::bench::AircraftCleanup g_cleanup;

const std::vector<std::string>& texts() {
  // The lambda runs once, on the first call, and reads every object file whole and in binary mode,
  // so each text is byte for byte the file on disk and appears in the same order as
  // aircraft().objects.
  static const std::vector<std::string> kTexts = [] {
    std::vector<std::string> out;
    for (const std::string& path : qmw::bench::aircraft().objects) {
      std::ifstream in(path, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return kTexts;
}

void BM_ParseObj8(benchmark::State& state) {
  // This first call does the one-time generation and reading outside the timed loop, so it is not
  // charged to the first iteration.
  texts();  // generated and read before the timing
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& t : texts()) {
      dirt::Obj8 o = dirt::parse_obj8(t);
      benchmark::DoNotOptimize(o.triangles.data());
      // Bytes are counted over every iteration, so SetBytesProcessed divided by the total time
      // gives parse throughput.
      bytes += t.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseObj8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Only the number conversions of a text: every field after each line's keyword.
double numbers_only(const std::string& t) {
  double sum = 0.0;
  {
    {
      const char* p = t.data();
      const char* end = p + t.size();
      while (p < end) {
        // memchr finds the end of the current line. A last line with no newline ends at the end of
        // the text.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* e = nl ? nl : end;
        while (p < e && *p != ' ' && *p != '\t') ++p;  // the keyword
        while (p < e) {
          while (p < e && (*p == ' ' || *p == '\t')) ++p;
          double v = 0.0;
          auto r = std::from_chars(p, e, v);
          // Conversion stops at the first field that is not a number, so "TEXTURE synthetic.png"
          // adds nothing, while a VT line adds all eight of its values.
          if (r.ec != std::errc()) break;
          // Summing the values and returning the sum gives DoNotOptimize a result that depends on
          // every conversion.
          sum += v;
          p = r.ptr;
        }
        // This steps past the newline whether or not every field converted. After a final line
        // without a newline, p passes end and the loop stops.
        p = e + 1;
      }
    }
  }
  return sum;
}

void BM_NumbersOnly(benchmark::State& state) {
  texts();
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& t : texts()) {
      benchmark::DoNotOptimize(numbers_only(t));
      bytes += t.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_NumbersOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reading against converting its numbers, object by object in turn, so that a busy machine
// slows both alike: the ratio of the two times.
void BM_ReadOverNumbers(benchmark::State& state) {
  texts();
  double read_s = 0.0;
  double numbers_s = 0.0;
  for (auto _ : state) {
    for (const std::string& t : texts()) {
      // Each object is parsed and then number-converted straight after, so load on the machine
      // hits both timings alike. For example, 30 ms of reading against 10 ms of converting gives a
      // counter of 3.0.
      auto a = std::chrono::steady_clock::now();
      dirt::Obj8 o = dirt::parse_obj8(t);
      benchmark::DoNotOptimize(o.triangles.data());
      auto b = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(numbers_only(t));
      auto c = std::chrono::steady_clock::now();
      read_s += std::chrono::duration<double>(b - a).count();
      numbers_s += std::chrono::duration<double>(c - b).count();
    }
  }
  state.counters["read_over_numbers"] = read_s / numbers_s;
}
BENCHMARK(BM_ReadOverNumbers)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_EvaluateChain(benchmark::State& state) {
  dirt::Chain chain;
  // The benchmark argument (1 to 8) is the chain length. Even steps rotate and odd steps
  // translate, all on one dataref.
  for (int i = 0; i < state.range(0); ++i) {
    dirt::AnimOp op;
    op.dataref = "CL650/overhead/x";
    if (i % 2 == 0) {
      op.kind = dirt::AnimKind::Rotate;
      // This axis has unit length: 0.6² + 0.8² = 1.
      op.axis = {0.0f, 0.6f, 0.8f};
      op.rot_keys = {{0, 0}, {0.5f, 30}, {1, 270}};
    } else {
      op.kind = dirt::AnimKind::Translate;
      op.trans_keys = {{0, {0, 0, 0}}, {1, {0, 0.01f, 0.02f}}};
    }
    chain.push_back(op);
  }
  // One value per step. 0.7 lies between the key inputs 0.5 and 1 of the rotation keys.
  std::vector<float> values(chain.size(), 0.7f);
  float m[16];
  for (auto _ : state) {
    // Nudging the first input each iteration changes the arguments, so the call cannot be hoisted
    // out of the loop.
    values[0] += 1e-7f;
    benchmark::DoNotOptimize(dirt::evaluate_chain(chain, values, m));
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_EvaluateChain)->DenseRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
