// Flux fields of the 2-D and 1-D flow domains and the result files of velocities, fluxes,
// saturations and the rain and snowmelt fields.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw {

// Velocities of every fracture element along its local axes (vflong, vflat).
void compute_fluxf();
// Overland unit discharges of every active element into first and second, with the depth exponent.
void compute_fluxo(double& exponent, rt::Array<double>& first, rt::Array<double>& second);
// Longitudinal velocity of every element of the 1-D domain vr_data::processing_1d (5, 6, 7), with
// one line per element for the domain's velocity listing. The lines of the last call are held
// until flush_1d_velocity_buffers writes them, once the step is accepted.
void compute_flux_1d();
void flush_1d_velocity_buffers();

// Result files at output times.
void output_flux();
void output_fluxf();
void output_fluxo();
void wellfluxoutput();
void tilefluxoutput();
void channelfluxoutput();
// The five rain and snowmelt fields, numbered by vr_data::iprainsnow, with time_text as the
// description of every file.
void save_rain_and_snowmelt_package(const std::string& time_text);

}  // namespace tnw
