// Coordination of one model of a multi-model run (a slave) with an outside master through signal
// and data files in the working directory. The master asks by creating a signal file (after
// writing its data file), the slave answers with its data file and a report signal, and the master
// lets the slave go on with "multimodel_go". Whoever writes in the working folder can act as the
// master, so every value read is checked before it is used.
#pragma once

#include <string_view>

namespace tnw {

// The head and concentration data files that other runs take as boundary values.
void gen_interactive_data();
// Each handles at most one instruction of the master: first the go signal, then its own asks in
// order. go comes back true only when the go signal was handled, and false at once when no
// signal of its own exists.
void read_master_instruction(bool& go);
void read_master_instruction_end(bool& go);
void read_master_instruction_finished(bool& go);
void read_master_instruction_fail(bool& go);
// Deletes a signal file; a missing file is no error.
void rem_sig_master(std::string_view name);
// Creates an empty signal file, replacing any file of that name.
void gen_sig_slave(std::string_view name);
// Reports a failed open (kind 1) or close (any other kind) of an exchange file on standard output.
void check_file_error(int status, std::string_view name, int kind);
// The pause between two checks for the master's files.
void multimodel_wait();

// Seconds between two checks for a file of the master.
inline constexpr double multimodel_poll_interval = 0.005;
// Failed opens or closes of one exchange file tolerated before the run stops.
inline constexpr int multimodel_retry_limit = 200;

}  // namespace tnw
