// Coordination of one model of a multi-model run with its master through signal files.
#pragma once

namespace tnw {

// The head and concentration data files for the master.
void gen_interactive_data();
// Each handles at most one instruction of the master; go comes back true only when the go-ahead
// signal was handled.
void read_master_instruction(bool& go);
void read_master_instruction_end(bool& go);
void read_master_instruction_finished(bool& go);

}  // namespace tnw
