// The output variables of a run: their switches, set up once before the first time step, and the
// counters that number their files. A variable's line in the list names its counter, so the one
// line registers its switch and continues its file numbers on a restart.
#pragma once

#include <string_view>
#include <vector>

namespace tnw {

// Registers every output variable the result writers ask for, with its default switch: all on but
// the two Newton residuals.
void setdefaultoutputcontrol();

// Registers the default switch of every output variable, then applies the output-variable control
// file (the prefix followed by ".output_variable.control"), or writes it with the defaults when
// there is none.
void checkoutputvarcontrolfile();

// The counter that numbers the files of the named output variable (the exact name, trailing blanks
// aside), nullptr where its files take another file's index. A name that is not in the list stops
// the run: the writer is at fault.
int* listedcounter(std::string_view variable);
// The switch of a listed output variable, asked by its writer before it writes; a name that is not
// in the list stops the run as in listedcounter.
bool listedenabled(std::string_view variable);
// The counter that numbers the files of the named output variable (exact name). A name that is not
// in the list, or whose files take another file's index, stops the run: the writer is at fault.
int& outputcounter(std::string_view variable);

// Every counter of a numbered result file, each once: the listed variables' and those of the files
// no variable switches. A continued run starts them all from the restart's index.
std::vector<int*> outputcounters();

// The names of the list in its order.
std::vector<std::string_view> listedvariables();

}  // namespace tnw
