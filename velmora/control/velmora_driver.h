// The simulation driver: start-up, the time-step loop and the end of the run.
#pragma once

namespace tnw {

// Runs the whole simulation and ends the process; never returns.
[[noreturn]] void velmora();
// One pass of the time-step loop: one attempt of one step.
void velmora_pass();
// The run must stop on its wall-clock budget: the elapsed time plus twice the duration of the last
// pass would exceed the budget.
bool wallclock_budget_exceeded(double elapsed, double pass, double budget);

}  // namespace tnw
