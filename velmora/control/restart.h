// The restart file pair of a run in the working folder: the info file "restart_file_info.dat"
// (time controls as key and value lines) and the state file "restart_state.dat" (the state
// arrays a continued run cannot rebuild from the model files, as one plain byte stream).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace tnw {

// Reads "restart_file_info.dat" into the restart values vr_data::re_simtime, re_delta,
// re_ntloop_target, re_iphead, re_ipconc and re_append, and marks the initial heads (and, with
// transport, concentrations) as coming from a restart. The stamp read is kept for the state file.
void readrestart();
// Writes the restart pair now; from the second write of a run on, the pair written before is
// kept under the "_prev" names. Each file is written under a temporary name and renamed into
// place, so that a write that stops part-way leaves the earlier files as they were; both files
// carry one stamp (restart index, step count, simulation time) of the write.
void writerestart();
// Writes the restart pair when periodic restart writing (vr_data::restarton) is on and
// vr_data::restartfreq wall-clock seconds have passed since the last write; elapsed is the
// wall-clock time since the start of the run.
void writerestartattime(double elapsed);

namespace restartmod {

// Writes "restart_state.dat"; a unit is taken into unit when it is 0 and kept.
void writerestartstate(int& unit);
// Reads "restart_state.dat" over the state the model files gave when index (the run's restart
// index) is 2 or more; returns at once for a fresh run. A file whose size is not the size of the
// items this model and its switches expect in the layout of this program or of an earlier one,
// or whose stamp is not the stamp of the info file read by this run, is refused before anything
// of it is used. A file of an earlier layout (see StateItem::generation) is read without the items
// added after it, with a warning naming each. An item whose reader does not end where the item
// ends in the file is refused, naming the file and the item.
void readrestartstate(int index);
// Number of bytes the state file of this model and its switches holds, its stamp included; the
// items whose size the file itself gives (the mixing-cell and particle parts) are left out.
std::int64_t expectedrestartstatebytes();
// Test hooks: when set, writerestart calls before_renames once both new files are complete under
// their temporary names, and between_renames after the new info file has taken its real name and
// before the new state file takes its own.
inline void (*before_renames)() = nullptr;
inline void (*between_renames)() = nullptr;

// One item of the state file. The list of items (stateitems) is the file's layout: the writer
// writes, the reader reads and the size check counts the items whose condition holds, in list
// order, each through its own entry, so an item is added in one place.
struct StateItem {
    // What the item holds, for messages ("heads of all unknowns").
    std::string_view name;
    // The item group, one of the group routines below ("heads", "concentrations", ...).
    std::string_view group;
    // The item is in the file for this model and its switches.
    std::function<bool()> held;
    // Its size in bytes, for an item of a size the model fixes.
    std::function<std::int64_t()> bytes;
    // For an item that gives its own size (leading counts): its size when it starts at byte
    // offset at of the open file, -1 when its counts cannot be read or make no sense. Empty for
    // the others.
    std::function<std::int64_t(std::FILE* file, std::int64_t at)> bytes_in_file;
    // Writes the item on the open stream unit, and reads it back into the state.
    std::function<void(int unit)> write;
    std::function<void(int unit)> read;
    // The layout of the file that brought the item in: 0 for the items of the first layout; an
    // item added once pairs had been written takes the newest generation of the list plus one
    // (1: the particle-tracking state) and comes after the items of earlier generations. A pair
    // of generation g holds the items of generations 0 to g, in list order, and is read without
    // the later ones; without_it says what a run read from such a pair does instead of each.
    int generation = 0;
    std::string_view without_it{};
};
// The items in file order.
const std::vector<StateItem>& stateitems();

// The item groups of the state file, each the writer and the reader of its items of the list on
// one open stream unit.
void writeoutputlinebuff(int unit);
void readoutputlinebuff(int unit);
void writehead(int unit);
void readhead(int unit);
void writeconc(int unit);
void readconc(int unit);
void writeflowbc(int unit);
void readflowbc(int unit);
void writeinterceptionstorage(int unit);
void readinterceptionstorage(int unit);
void writenodalicesat(int unit);
void readnodalicesat(int unit);
void writeflowinterpreter(int unit);
void readflowinterpreter(int unit);
void writewaterage(int unit);
void readwaterage(int unit);
void writemineadvance(int unit);
void readmineadvance(int unit);
void writemaxwaterdepth(int unit);
void readmaxwaterdepth(int unit);
// After the items above, in a run that keeps a transport balance: the balance's state by species
// (storage by part at the end of the step, the initial total, the cumulative totals and the
// change since the start), so that a continued run's balance goes on from it.
void writetransportbalance(int unit);
void readtransportbalance(int unit);
// Last, in a run that tracks particles: the tracker's state (every particle's path so far, its
// exit and travel time, the trace output due), so that a continued run traces on from it.
void writeparticletracking(int unit);
void readparticletracking(int unit);

}  // namespace restartmod

}  // namespace tnw
