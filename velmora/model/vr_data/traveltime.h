// Travel-time and life-expectancy settings with the age species and the production elements
// (section 10 of the general model file).
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Species that carries the age (model file).
inline int age_isp = 0;
// Age transport runs backward in time (life expectancy) (model file; forced by capture_zone).
inline bool backward = false;
// Distributions computed: density, cumulative, density from cumulative (model file).
inline bool travel_time_pdf = false;
inline bool travel_time_cdf = false;
inline bool pdf_from_cdf = false;
// Zones of zero age are located (model file).
inline bool find_zero_age_zones = false;
// Zero probability at inflow and outflow boundaries (model file).
inline bool zero_probability_inoutflow = false;
// Age statistics are computed (model file).
inline bool calc_age_statistics = false;
// Production elements are used; kept only for backward runs (model file).
inline bool prod_elmts = false;
// Precision code of the Gauss quadrature (model file).
inline int gauss_quad_prec = 0;
// Sign applied to velocities by the age transport: 1 forward, -1 backward (model file reader).
inline int sign_velo = 1;

// Production elements, points per source function, source functions, convolution step (model file).
inline int nprodel = 0;
inline int maxdatprod = 0;
inline int max_source_functions = 0;
inline double delta_conv = 0.0;
// Points per source function as given in the model file, before any raise (model file).
inline int maxdatprod_given = 0;
// Number of convolution steps (derived by the model file reader).
inline int ntime_conv = 0;
// Source functions are given (model file reader).
inline bool convolute = false;
// Per production element: (i, 1) element, (i, 2) source function (model file).
extern rt::Array2<int> elemts_func;
// Per function f and point k: (f, 1, k) time, (f, 2, k) value (model file).
extern rt::Array3<double> time_source;
// Interpolated values per production element and convolution step 0..ntime_conv (travel time).
extern rt::Array2<double> pro_interp;
// Interpolated distribution per production element and step; the 3-D form (with a layer
// extent nln) is used with travel_time_cdf (travel time).
extern rt::Array2<double> pdf_interp;
extern rt::Array3<double> pdf_interp3;
// Stored distribution, 10000 values per production element (and layer with travel_time_cdf).
extern rt::Array2<double> pdf_sto;
extern rt::Array3<double> pdf_sto3;

// In/out node of each unknown (0, or the unknown itself) and the magnitude of its boundary flow,
// rebuilt every step (flow balance; travel-time runs only).
extern rt::Array<int> inout_nodes;
extern rt::Array<double> inout_flow;
// Recordings into the in/out lists and zero-age markings of the step (flow balance).
inline int nbinoutn = 0;
inline int nbzage = 0;
// Boundary flow at nodes of non-zero age, accumulated over the run (flow balance).
inline double inout_discharge = 0.0;
// Zero-age count reported last (flow balance).
inline int nzero_mage_old = 0;

// Travel-time density per 3-D element, present while the analysis keeps it (travel time).
extern rt::Array<double> tt_pdf;
// Travel-time value at each observation-well node, wells and nodes in order (travel time).
extern rt::Array<double> owpdf;

// Fixed units of the travel-time scratch files: production elements, distributions from cdf.
inline constexpr int iunit_prodel = 994;
inline constexpr int iunit_pdf_from_cdf = 995;

}  // namespace tnw::vr_data
