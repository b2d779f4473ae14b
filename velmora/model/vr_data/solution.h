// Flow field source, time control, solver and Newton settings of section 4 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// The flow field is given by files (model file)
inline bool specified_flow_field = false;
// Head and velocity field files, 256 characters (model file)
extern std::string flow_field_file;
// Head and velocity field files, 256 characters (model file)
extern std::string velocity_field_file;
// Initial heads come from a flow restart file (model file)
inline bool krestar = false;
// Flow restart file, 256 characters (model file)
extern std::string flow_restart_file_name;
// Time weighting of the transport equations (model file)
inline double twc = 0.0;
// Peclet output, verbose warnings, transport solution check (model file)
inline bool output_peclet = false;
// Peclet output, verbose warnings, transport solution check (model file)
inline bool pecletverbose = false;
// Peclet output, verbose warnings, transport solution check (model file)
inline bool courantverbose = false;
// Peclet output, verbose warnings, transport solution check (model file)
inline bool lcheck_solve_c = false;
// Residual and relative residual tolerance of the linear solver (model file)
inline double restol = 0.0;
// Residual and relative residual tolerance of the linear solver (model file)
inline double resreltol = 0.0;
// Convergence is checked before the first iteration (model file)
inline bool checkinitconv = false;
// Flow and transport solver iteration limits, report level (model file)
inline int maxfit = 0;
// Flow and transport solver iteration limits, report level (model file)
inline int maxtit = 0;
// Flow and transport solver iteration limits, report level (model file)
inline int isolv_info = 0;
// Allowed density Picard iterations of the step control (model file)
inline int npicard_allowed = 0;
// Maximum Picard iterations (model file)
inline int maxpicard = 0;
// Picard convergence tolerance (model file)
inline double delpicard = 0.0;
// Maximum and minimum Newton iterations (model file)
inline int maxnewt = 0;
// Maximum and minimum Newton iterations (model file)
inline int minnewt = 0;
// Increment of the numerical Jacobian, its unscaled copy and inverse (model file, reader)
inline double epsilon = 0.0;
// Increment of the numerical Jacobian, its unscaled copy and inverse (model file, reader)
inline double epsnoscale = 0.0;
// Increment of the numerical Jacobian, its unscaled copy and inverse (model file, reader)
inline double epsinv = 0.0;
// Scaled increment; dual Newton convergence check (model file)
inline bool scalejacobianeps = false;
// Scaled increment; dual Newton convergence check (model file)
inline bool newtondualconvcheck = false;
// Newton update, residual and 2-norm residual tolerances (model file)
inline double delnewt = 0.0;
// Newton update, residual and 2-norm residual tolerances (model file)
inline double resnewt = 0.0;
// Newton update, residual and 2-norm residual tolerances (model file)
inline double nr_2norm_restol = 0.0;
// Relaxation and update limits of the Newton iteration (model file)
inline double under_rel = 0.0;
// Relaxation and update limits of the Newton iteration (model file)
inline double min_relfac_allowed = 0.0;
// Relaxation and update limits of the Newton iteration (model file)
inline double dellim = 0.0;
// Relaxation and update limits of the Newton iteration (model file)
inline double upwfactor = 0.0;
// Relaxation and update limits of the Newton iteration (model file)
inline double min_relfac_convergence = 0.0;
// Newton weighting and check switches (model file)
inline bool upstream = false;
// Newton weighting and check switches (model file)
inline bool uwharmonic = false;
// Newton weighting and check switches (model file)
inline bool comprelfac = false;
// Newton weighting and check switches (model file)
inline bool newtinfo = false;
// Newton weighting and check switches (model file)
inline bool nr_resnorm_check = false;
// Newton change and residual limits (model file)
inline double nr_dhtol = 0.0;
// Newton change and residual limits (model file)
inline double nr_ddtol = 0.0;
// Newton change and residual limits (model file)
inline double nr_resnorm_fac = 0.0;
// Newton change and residual limits (model file)
inline double nr_max_resnorm = 0.0;
// Newton change and residual limits (model file)
inline double nr_max_exch_olf = 0.0;
// Newton change and residual limits (model file)
inline double nr_max_exch_olf_resid = 0.0;
// Influence coefficients are written; thresholds are used (model file)
inline bool writeinflcoeff = false;
// Influence coefficients are written; thresholds are used (model file)
inline bool useinflcoeffthreshold = false;
// Influence-coefficient threshold table (model file)
extern rt::Array2<double> inflcoeffthreshold;
// Per-element pointer into the threshold table (model file)
extern rt::Array<int> inflcoeffindptr;

}  // namespace tnw::vr_data
