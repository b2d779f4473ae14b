// Shared totals of the threaded assembly and balance passes summed in a fixed order: per-thread
// partial sums of the pass's bound targets, added into them in thread order after the pass.
#pragma once

#include <cstddef>
#include <vector>

namespace tnw::thread_sums {

// The partial sums of one pass: targets (arrays of doubles) bound before the parallel region,
// one row of partials per logical thread of the pass.
class Partials {
  public:
    // Forgets the targets and sizes the partials for `threads` logical threads, all zero once the
    // targets are bound (start).
    void clear();
    // Binds the n doubles at base (ignored when n is 0).
    void bind(double* base, std::size_t n);
    // Zeroes the partials of the bound targets for `threads` logical threads (grows only).
    void start(int threads);
    // The partial of target for logical thread t; nullptr when target is not bound.
    double* slot(int t, const double* target);
    // Adds the partials into the targets, thread 0 first.
    void finish();

    static constexpr std::size_t kMaxThreads = 64;

  private:
    struct Target {
        double* base = nullptr;
        std::size_t n = 0, offset = 0;
    };
    // Grows only: a pass that binds no more targets than one before it allocates nothing.
    std::vector<Target> targets_;
    int count_ = 0, threads_ = 0;
    std::size_t width_ = 0;
    std::vector<double> partials_;
};

// Makes the calling thread add into p's partials of logical thread t (nullptr: none) until the
// next call.
void enter(Partials* p, int t);

// Adds v to target: into the partial of the running pass's logical thread when target is bound
// there, atomically otherwise.
void add(double& target, double v);

}  // namespace tnw::thread_sums
