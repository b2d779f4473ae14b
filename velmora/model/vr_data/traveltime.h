// Travel-time and life-expectancy settings with the age species and the production elements
// (section 10 of the general model file).
#pragma once

#include <string>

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

// ---- travel-time analysis: element work arrays, distributions, statistics and files ----
// Element work arrays: shape values, local derivatives (nodes, local coordinates), rule
// coordinates point after point, rule weights, node coordinates (3, nodes), global gradients
// (nodes, 3), element matrix (nodes, nodes) and nodal influence volumes.
inline rt::Array<double> shap;
inline rt::Array2<double> dadl;
inline rt::Array<double> abss;
inline rt::Array<double> wght;
inline rt::Array2<double> xyz;
inline rt::Array2<double> gram;
inline rt::Array2<double> stiffm;
inline rt::Array<double> vinf;
// Control-plane values below this count as zero in the statistics: 1e-20 held in single precision.
inline double tt_pdf_limit = static_cast<double>(1e-20f);
// Location density and control-plane measure per element of every domain (same blocks as tt_pdf).
inline rt::Array<double> loc_pdf;
inline rt::Array<double> control_plane_area;
// Edge table of the 3-D element kind, local node pairs one after another.
inline rt::Array<int> edges;
// Elements summed into each observation slot; overland slot values and counts; file units of the
// well files (porous medium first, then overland).
inline rt::Array<int> nowpdf;
inline rt::Array<double> owpdf_olf;
inline rt::Array<int> nowpdf_olf;
inline rt::Array<int> owpdfunit;
// Water volume of the overland source nodes over that of the overland observation nodes.
inline double ratio_ob_src_nd_volume = 1.0;
// Reference input mass of the age species; water volumes of the overland source and observation
// nodes; nodal porous volume of the porous-medium nodes while the input is normalised.
inline double initmass = 0.0;
inline double src_node_volume = 0.0;
inline double obs_node_volume = 0.0;
inline rt::Array<double> nodes_porous_volume;
// Statistics accumulators and the integrands of the previous accepted step.
inline rt::Array<double> mpdf0, mpdf1, mpdf2, mpdf3, mpdf4;
inline rt::Array<double> mtmp0, mtmp1, mtmp2;
// Units and names of the age output files by slot (2 statistics, 3-4 in/out, 5 outflux).
inline int age_out_units[7] = {0, 0, 0, 0, 0, 0, 0};
inline std::string age_fnames[7];
// Accepted steps seen by the analysis and their times (the times exist at the end of the run).
inline int ntime = 0;
inline rt::Array<double> simulation_times;
// Mass matrix and influence volume of each production element.
inline rt::Array3<double> mass_matrix_prodel;
inline rt::Array<double> vinf_prodel;
// Cumulative distributions recorded at the observation points, step by point.
inline rt::Array2<double> owcdf;

}  // namespace tnw::vr_data
