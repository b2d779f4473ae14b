// Influence-coefficient result files: for every local node pair of the 3-D elements, the
// conductance each element contributes between the two nodes, its total and its directional
// parts, as one binary array file per pair.
#pragma once

namespace tnw {

// Writes the files of the current coefficients when writeinflcoeff is set.
void outputinfluencecoefficients();

}  // namespace tnw
