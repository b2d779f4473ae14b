// Boundary concentrations of a decaying source along a decay chain, from the chain's Laplace
// transform inverted numerically in single precision.
#pragma once

#include <complex>
#include <span>

namespace tnw {

// Number of Laplace planes the inversion tables hold (0..mxterm).
inline constexpr int bateman_mxterm = 12;

// Sets the first- and third-type zone values of every mobile species at the middle of the step.
void bateman_bc();

// The inverse Laplace transform at t of the 2M + 1 values a_k = F(gamma + i k pi / T); tiny values
// of a are replaced in place. Stops with an input error when mxterm differs from bateman_mxterm.
double hoog2s(std::span<std::complex<float>> a, float t, float gamma, float T, int M, int mxterm);

}  // namespace tnw
