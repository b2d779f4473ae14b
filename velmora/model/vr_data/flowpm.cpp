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

}  // namespace tnw::vr_data
