// The one entry through which every linear system of the run is solved: the global sparse
// system of vr_data (values r, right-hand side gb), after its preconditioner has been built.
#pragma once

#include <span>

#include "rt/array.h"

namespace tnw::w1solveparallelmod {

// Solves r x = gb into solution (in: the initial guess). iterations is the limit on entry and
// the count performed on return. The tolerance used is max(residual_tolerance,
// relative_tolerance x max |gb|) when relative_tolerance > 0, else residual_tolerance.
// update_tolerance and norm2_tolerance reach only the serial package. converged and status
// (quenlo12::solverstatusmessage) report the outcome; a failed solve sets
// vr_data::reduce_delta to -1. The iterations and the wall time are added to the run totals.
void w1solv_parallel(int& iterations, double update_tolerance, double residual_tolerance,
                     double relative_tolerance, double norm2_tolerance, bool check_initial,
                     std::span<double> solution, int print_level, bool& converged, int& status);

inline void w1solv_parallel(int& iterations, double update_tolerance, double residual_tolerance,
                            double relative_tolerance, double norm2_tolerance, bool check_initial,
                            rt::Array<double>& solution, int print_level, bool& converged, int& status) {
    w1solv_parallel(iterations, update_tolerance, residual_tolerance, relative_tolerance, norm2_tolerance,
                    check_initial, std::span<double>(solution.data(), static_cast<std::size_t>(solution.size())),
                    print_level, converged, status);
}

}  // namespace tnw::w1solveparallelmod
