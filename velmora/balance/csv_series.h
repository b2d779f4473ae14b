// CSV series of the fluid balance: pressure-head snapshots of named node sets at their own output
// times, and every step's boundary-condition flux of named node lists in each flow domain.
#pragma once

#include <string>

namespace tnw {

// Head snapshot of entry i of vr_data::csvheadoutput at its output time nearest the simulation
// time (the earlier on a tie; none farther than half the minimum step): one file per output time,
// replaced when it exists. In steady state the file index is 1.
void writecsvheadoutput(int i);
// The step's block of lines of every flux series in its buffer, lines separated by CR-LF, one
// field per flow domain present (empty for a node without an unknown in the domain).
void writecsvfluxoutput();

// A real of a CSV field: the shortest text that reads back as the same double.
std::string csvreal(double v);

}  // namespace tnw
