// The given-flow-state cases of a run, prepared once after the time case is chosen.
#pragma once

namespace tnw {

// Reads a given flow field, or heads (and concentrations) from files, and sets the flow case for
// them; with none of vr_data::specified_flow_field, v_from_file_h and v_from_file_hc on it
// changes nothing.
void modify_time_case();

}  // namespace tnw
