// Shared pieces of the kernel benchmarks that compare a routine with a reference in alternating
// rounds: a heap-allocation counter (this header replaces the global allocation operators, so a
// benchmark program includes it once), the per-call timing of each run, and the ratio table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace bench_rounds {
inline std::atomic<long> allocations{0};
}  // namespace bench_rounds

void* operator new(std::size_t n) {
    bench_rounds::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace bench_rounds {

// Seconds per call of each benchmark, one entry per round.
inline std::map<std::string, std::vector<double>> per_call;

// Runs call in the benchmark loop after one warm call; reports items per second (items handled
// by one call) and heap allocations per call.
template <class F>
void measure(benchmark::State& state, long items, F&& call) {
    call();
    const long a0 = allocations.load();
    long calls = 0;
    for (auto _ : state) {
        call();
        ++calls;
    }
    const long a = allocations.load() - a0;
    state.counters["elements_per_s"] = benchmark::Counter(
        static_cast<double>(calls) * static_cast<double>(items), benchmark::Counter::kIsRate);
    state.counters["allocs_per_call"] = calls ? static_cast<double>(a) / static_cast<double>(calls) : 0.0;
}

// Collects the time per iteration of every run.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.iterations == 0) continue;
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find('/'));
            per_call[name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One line of the table: minimum and median over the rounds of time(a) / time(b).
inline void ratio_line(const char* what, const char* a, const char* b, const char* target) {
    const auto& x = per_call[a];
    const auto& y = per_call[b];
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) r.push_back(x[i] / y[i]);
    if (r.empty()) return;
    std::printf("%-58s min %6.2f  median %6.2f  %s\n", what, *std::min_element(r.begin(), r.end()), median(r),
                target);
}

// The same line with the verdict of a target "at most limit", taken on the median over the rounds.
inline void ratio_verdict(const char* what, const char* a, const char* b, double limit) {
    const auto& x = per_call[a];
    const auto& y = per_call[b];
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) r.push_back(x[i] / y[i]);
    if (r.empty()) return;
    const double m = median(r);
    std::printf("%-58s min %6.2f  median %6.2f  (target <= %.1f: %s)\n", what,
                *std::min_element(r.begin(), r.end()), m, limit, m <= limit ? "met" : "missed");
}

}  // namespace bench_rounds
