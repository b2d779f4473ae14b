// The general model file (prefix, "o.gen"): the version record and the sections in file order,
// each described once for reading into and writing from the model state.
#pragma once

#include "velmora/model/modelarchive.h"

namespace tnw::generalmodelfile {

// The version text this reader expects, blank-padded to 80 characters in the file.
inline constexpr const char* version = "3021";

// Opens the file on vr_data::igen, takes the version record and runs the sections; the unit goes
// back to the pool after the last record.
void general_model_file(modelarchive::Direction dir);

// Title, unit system, run switches, output formats, grid lines and time-varying zone files.
void section1(modelarchive::Archive& ar);
// Porous-medium properties, the dual continuum, inactive elements, cut-off walls, element bits.
void section2(modelarchive::Archive& ar);
void dual_continuum(modelarchive::Archive& ar);
// Overland flow and channels, then wells, tile drains and fractures.
void section3(modelarchive::Archive& ar);
void section3_lines_and_fractures(modelarchive::Archive& ar);
// State arrays, unknown numbering, initial heads, time and solver controls.
void section4(modelarchive::Archive& ar);

// The run-time time formats tfmt2 and tfmt3 of a time format code 1-3 (others set nothing).
void set_time_formats(int code);

// Sets the unknown ranges of every block from the domain counts and link arrays.
void number_unknowns();

}  // namespace tnw::generalmodelfile
