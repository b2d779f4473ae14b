// Porous-medium flow: the pseudo-soil floor, the unit-element tables of the block element, the
// element coupling table, the balance-mode switch and the per-element store of pair coefficients.
#include "velmora/model/vr_data/flowpm.h"

namespace tnw::vr_data {

rt::Array2<double> edxx;
rt::Array2<double> edyy;
rt::Array2<double> edzz;
rt::Array2<double> edxy;
rt::Array2<double> edyz;
rt::Array2<double> edxz;
rt::Array2<double> eb;
rt::Array2<double> ec;
rt::Array2<double> edll;
rt::Array2<double> edtt;
rt::Array2<double> edlt;
rt::Array<double> fdens;
rt::Array2<int> jloop;
rt::Array2<double> inflcoeffxxvals;
rt::Array2<double> inflcoeffyyvals;
rt::Array2<double> inflcoeffzzvals;
rt::Array2<double> inflcoeffxyvals;
rt::Array2<double> inflcoeffyzvals;
rt::Array2<double> inflcoeffzxvals;
rt::Array2<double> inflcoefftotvals;

}  // namespace tnw::vr_data
