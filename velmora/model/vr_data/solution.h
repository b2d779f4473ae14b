// Flow field source, time control, solver and Newton settings of section 4 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// The flow field is given by files (model file)
inline bool specified_flow_field = false;
// Head field file of the given flow field, 256 characters (model file)
extern std::string flow_field_file;
// Velocity field file of the given flow field, 256 characters (model file)
extern std::string velocity_field_file;
// Initial heads come from a flow restart file (model file)
inline bool krestar = false;
// Flow restart file, 256 characters (model file)
extern std::string flow_restart_file_name;
// Time weighting of the transport equations (model file)
inline double twc = 0.0;
// Peclet numbers are reported (model file)
inline bool output_peclet = false;
// Peclet warnings are written in full (model file)
inline bool pecletverbose = false;
// Courant warnings are written in full (model file)
inline bool courantverbose = false;
// The transport solution is checked after each solve (model file)
inline bool lcheck_solve_c = false;
// Residual tolerance of the linear solver (model file)
inline double restol = 0.0;
// Relative residual tolerance of the linear solver (model file)
inline double resreltol = 0.0;
// Convergence is checked before the first iteration (model file)
inline bool checkinitconv = false;
// Maximum iterations of the flow solver (model file)
inline int maxfit = 0;
// Maximum iterations of the transport solver (model file)
inline int maxtit = 0;
// Report level of the solver (model file)
inline int isolv_info = 0;
// Allowed density Picard iterations of the step control (model file)
inline int npicard_allowed = 0;
// Maximum Picard iterations (model file)
inline int maxpicard = 0;
// Picard convergence tolerance (model file)
inline double delpicard = 0.0;
// Maximum Newton iterations of a step (model file)
inline int maxnewt = 0;
// Minimum Newton iterations of a step (model file)
inline int minnewt = 0;
// Increment of the numerical derivatives of the Newton Jacobian; rescaled at each Newton iteration
// with scalejacobianeps (model file, Newton loop)
inline double epsilon = 0.0;
// The increment as read, the base of the rescaling (model reader)
inline double epsnoscale = 0.0;
// 1 / epsilon (model reader, Newton loop)
inline double epsinv = 0.0;
// The increment is epsnoscale times the mean |head| of the active unknowns, at least 1e-7 (model file)
inline bool scalejacobianeps = false;
// Newton convergence needs the residual, the update and any 2-norm test to pass, not one (model file)
inline bool newtondualconvcheck = false;
// Newton update tolerance (model file)
inline double delnewt = 0.0;
// Newton residual tolerance (model file)
inline double resnewt = 0.0;
// Newton residual tolerance in the 2-norm; 0 or less leaves that test out (model file)
inline double nr_2norm_restol = 0.0;
// Under-relaxation factor of the Newton updates (model file)
inline double under_rel = 0.0;
// Smallest relaxation factor allowed after the first step; below it the Newton iteration fails (model file)
inline double min_relfac_allowed = 0.0;
// Largest Newton update; the relaxation factor is cut to keep within it (model file)
inline double dellim = 0.0;
// Weight of the weighted harmonic mean of the upstream weighting (model file)
inline double upwfactor = 0.0;
// Smallest computed relaxation factor at which a passed Newton test counts as converged (model file)
inline double min_relfac_convergence = 0.0;
// Relative permeability is weighted upstream (model file)
inline bool upstream = false;
// The upstream weighting takes the harmonic mean (model file)
inline bool uwharmonic = false;
// The relaxation factor is computed from the updates of the last two iterations (model file)
inline bool comprelfac = false;
// Newton information switch; stored only, nothing reads it (model file)
inline bool newtinfo = false;
// A growth of the residual norm beyond nr_resnorm_fac fails the Newton iteration (model file)
inline bool nr_resnorm_check = false;
// Largest head change of a relaxed Newton update (model file)
inline double nr_dhtol = 0.0;
// Largest surface water-depth change of a relaxed Newton update (model file)
inline double nr_ddtol = 0.0;
// Allowed growth factor of the residual norm between iterations (model file)
inline double nr_resnorm_fac = 0.0;
// Largest accepted residual norm; 0 or less leaves the test out (model file)
inline double nr_max_resnorm = 0.0;
// Surface exchange flux above which an overland node whose residual is over nr_max_exch_olf_resid
// fails the Newton check (model file)
inline double nr_max_exch_olf = 0.0;
// Residual above which an overland node whose exchange flux is over nr_max_exch_olf fails the
// Newton check (model file)
inline double nr_max_exch_olf_resid = 0.0;
// Element influence coefficients are written (model file)
inline bool writeinflcoeff = false;
// Influence-coefficient thresholds are used by the 3-D flow assembly (model file)
inline bool useinflcoeffthreshold = false;
// Influence-coefficient threshold table (model file)
extern rt::Array2<double> inflcoeffthreshold;
// Per-element pointer into the threshold table (model file)
extern rt::Array<int> inflcoeffindptr;

}  // namespace tnw::vr_data
