// The start banner, the preparation of the time loop and the choice of the flow and transport
// cases the loop runs.
#pragma once

#include <string>

namespace tnw {

// The product title, version text, build date and build information, 80 characters each, padded
// with blanks. The version text is compared with the one at the head of the general model file.
extern const std::string product_title;
extern const std::string version_text;
extern const std::string build_date;
extern const std::string build_info;

// Writes the start banner on unit; a unit below 1 selects standard output.
void header(int unit);
// Sets the start time, first step size, first target and the step counters, for a fresh run or a
// restarted one, and reports them.
void prepare_timeloop();
// Stops the run with an input error when the model has no target times: every stepping rule and
// the progress file aim at them.
void require_target_times();
// On a restarted run, stops with an input error when the restart's target index is not one of the
// model's target times (a restart written after the last target has nothing left to run). The
// initialisation driver calls it before any output file is opened.
void check_restart_target();
// Decides the flow case, the transport case and the linearity of the flow equations.
void determine_time_case();

}  // namespace tnw
