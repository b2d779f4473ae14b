// Atomic additions of the threaded assembly and balance loops (OpenMP atomics).
#pragma once

namespace tnw::rt {

inline void atomic_add(double& target, double value) {
#pragma omp atomic
    target += value;
}

inline void atomic_add(int& target, int value) {
#pragma omp atomic
    target += value;
}

}  // namespace tnw::rt
