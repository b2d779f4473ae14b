// Per-thread partial sums of the threaded passes, combined in thread order.
#include "velmora/flow/thread_sums.h"

#include <algorithm>

namespace tnw::thread_sums {

namespace {
thread_local Partials* current = nullptr;
thread_local int current_thread = 0;
}  // namespace

void Partials::clear() {
    count_ = 0;
    width_ = 0;
    threads_ = 0;
}

void Partials::bind(double* base, std::size_t n) {
    if (n == 0 || base == nullptr) return;
    // Each nodal mass-storage set binds a target of its own, so a pass may bind any number.
    if (static_cast<std::size_t>(count_) == targets_.size()) targets_.emplace_back();
    targets_[static_cast<std::size_t>(count_++)] = Target{base, n, width_};
    width_ += n;
}

void Partials::start(int threads) {
    threads_ = std::max(threads, 1);
    const std::size_t size = static_cast<std::size_t>(threads_) * width_;
    // Room for the most threads a split takes at once, so that a change of thread count between
    // passes allocates nothing.
    if (partials_.size() < size) partials_.resize(std::max(size, kMaxThreads * width_));
    std::fill(partials_.begin(), partials_.begin() + static_cast<std::ptrdiff_t>(size), 0.0);
}

double* Partials::slot(int t, const double* target) {
    for (int i = 0; i < count_; ++i) {
        const Target& g = targets_[static_cast<std::size_t>(i)];
        if (target >= g.base && target < g.base + g.n)
            return partials_.data() + static_cast<std::size_t>(t) * width_ + g.offset +
                   static_cast<std::size_t>(target - g.base);
    }
    return nullptr;
}

void Partials::finish() {
    for (int t = 0; t < threads_; ++t) {
        const double* row = partials_.data() + static_cast<std::size_t>(t) * width_;
        for (int i = 0; i < count_; ++i) {
            const Target& g = targets_[static_cast<std::size_t>(i)];
            for (std::size_t k = 0; k < g.n; ++k) g.base[k] += row[g.offset + k];
        }
    }
}

void enter(Partials* p, int t) {
    current = p;
    current_thread = t;
}

void add(double& target, double v) {
    if (current != nullptr) {
        if (double* s = current->slot(current_thread, &target)) {
            *s += v;
            return;
        }
    }
#pragma omp atomic
    target += v;
}

}  // namespace tnw::thread_sums
