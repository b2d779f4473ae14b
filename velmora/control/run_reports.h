// Run reports: the progress file, the time report and run report file, the partial-run note, and
// the auto-save of heads and concentrations on a wall-clock interval.
#pragma once

#include <string>

namespace tnw {

// Saves heads and concentrations when vr_data::asv_interval seconds have passed between
// last_saved and now (elapsed wall-clock seconds); last_saved becomes now.
void auto_save(double& last_saved, double now);
// Rewrites the two lines of the progress file (unit vr_data::isimprog) for simulation time t.
void writesimprogress(double t);
// Processor-time total, the time report block on the screen and the listing file, and the run
// report file "o.sim_time_report" when it is switched on.
void sim_time_report();
// Writes the time report block on an open text unit.
void writesimtimereport(int unit);
// Opens name for writing as formatted text (created or replaced) on a unit from the pool and
// returns the unit; a failed open stops the run.
int open_text_for_writing(const std::string& name);
// The note that run n of a restart chain was stopped by its wall-clock budget.
void writepartialsimnote(int n);

}  // namespace tnw
