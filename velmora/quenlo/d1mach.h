// Machine constants of IEEE double precision used by the solver package.
#pragma once

namespace tnw {

// i = 1 smallest positive normal, 2 largest, 3 half the machine epsilon, 4 the machine epsilon,
// 5 log10(2). Any other i is a fault of the program: a message and the end of the run.
double d1mach(int i);
// The machine epsilon and the ratios built from the smallest number, found by halving loops:
// job 1 eps, 2 100 s / eps, 3 eps / (100 s); any other job 0.
double dmach(int job);

}  // namespace tnw
