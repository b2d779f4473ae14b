// The parallel run control file "parallelindx.dat": threads, wall-clock budget, restart index and
// colouring input of a run.
#include "velmora/control/parallelindx.h"

#include <omp.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/control/restart.h"
#include "velmora/control/run_reports.h"
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/runcontrol.h"
#include "velmora/model/vr_data/solver.h"

namespace tnw {

namespace {

constexpr const char* kFile = "parallelindx.dat";
// The file is composed under this name and renamed over the real one once it is complete.
constexpr const char* kTemp = "parallelindx.dat.tmp";

// The thread count the file asked for, when the machine has fewer processors and the run uses
// fewer threads; 0 otherwise. A rewritten file keeps the request.
int requested_threads = 0;

// The budget as the file gave it (a negative value, or no entry, for none), before it is turned
// into the run's limit: a rewritten file keeps the user's value.
double given_budget = -1.0;

// The thread count a run can have on nproc processors: all of them, or one less to keep the
// count even.
int threads_for(int nproc) {
    return nproc < 2 ? 1 : nproc - nproc % 2;
}

// True when the file ends with the end of a line: every line the writer writes is complete, so a
// file that stops inside a line was cut.
bool ends_with_line_end(const char* name) {
    std::ifstream f(name, std::ios::binary | std::ios::ate);
    if (!f || f.tellg() <= 0) return true;
    f.seekg(-1, std::ios::end);
    char c = 0;
    f.get(c);
    return c == '\n';
}

// Settings that follow from the thread count and the budget.
void derive_solver_settings() {
    vr_data::nblock = vr_data::numthread;
    if (vr_data::writing_output_time < 0.0) vr_data::writing_output_time = 1.0e30;
    if (vr_data::numthread < 2) {
        vr_data::solvertype = 1;
        vr_data::multicolor = false;
        vr_data::privatization = false;
    } else {
        vr_data::solvertype = 2;
        vr_data::multicolor = true;
        vr_data::privatization = true;
    }
}

template <class T>
void read_value(int unit, T& value, const char* message) {
    int st = rt::read_list(unit, value);
    if (st != 0) input_error_stat(st, message);
}

}  // namespace

void writeparallelindexfile() {
    vr_data::restart_sim += 1;
    const int unit = open_text_for_writing(kTemp);
    rt::write_line(unit, "__Number_of_CPU");
    rt::write_line(unit, rt::fmt("(i12)", requested_threads > 0 ? requested_threads : vr_data::numthread));
    if (vr_data::color_input) {
        rt::write_line(unit, "__Coloring_Input");
        rt::write_list(unit, vr_data::color_input);
        rt::write_line(unit, rt::rtrim(vr_data::color_input_file));
    }
    rt::write_line(unit, "__Writing_Output_Time");
    rt::write_list(unit, given_budget);
    rt::write_line(unit, "__Simulation_Restart");
    rt::write_line(unit, rt::fmt("(i12)", vr_data::restart_sim));
    checkfilewrite(rt::close(unit), kTemp);
    newfileunitmod::freeunit(unit);
    std::error_code ec;
    std::filesystem::rename(kTemp, kFile, ec);
    if (ec) fatalerror(std::string("Failed to write file: ") + kFile);
    derive_solver_settings();
}

void readparallelindexfile() {
    given_budget = vr_data::writing_output_time < 0.0 ? -1.0 : vr_data::writing_output_time;
    if (!rt::file_exists(kFile)) writeparallelindexfile();

    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, kFile, opt), kFile);
    // A file that ends inside a line, or holds no key at all, was cut or emptied: reading it as a
    // fresh start would lose the run it controls.
    if (!ends_with_line_end(kFile))
        input_error("The run control file parallelindx.dat ends inside a line: the file is cut.");
    bool any_key = false;

    std::string line;
    for (;;) {
        int st = rt::read_line(unit, line);
        if (st == rt::iostat::end_of_file) break;
        if (st != 0) input_error_stat(st, "Error reading parallelindx.dat file.");
        if (line.size() > 256) line.resize(256);
        stringhelpersmod::trimfull1(line);
        line = rt::rtrim(line);
        if (line.empty()) continue;
        lcase(line);
        any_key = true;

        if (line == "__number_of_cpu") {
            read_value(unit, vr_data::numthread, "Error reading number of CPUs from parallelindx.dat file.");
            if (vr_data::numthread < 1)
                input_error("Number of CPUs must be > 0.\nFile parallelindx.dat, entry __Number_of_CPU: " +
                            std::to_string(vr_data::numthread));
            if (vr_data::numthread >= 2 && vr_data::numthread % 2 != 0)
                input_error("Number of CPUs for parallel simulation must be an even number.");
        } else if (line == "__writing_output_time" || line == "__wrting_output_time") {
            read_value(unit, vr_data::writing_output_time,
                       "Error reading output time from parallelindx.dat file.");
            given_budget = vr_data::writing_output_time;
        } else if (line == "__simulation_restart") {
            read_value(unit, vr_data::restart_sim,
                       "Error reading simulation restart from parallelindx.dat file.");
            if (vr_data::restart_sim < 0) input_error("Simulation restart index must be >= 0.");
        } else if (line == "__coloring_input") {
            read_value(unit, vr_data::color_input,
                       "Error reading coloring input from parallelindx.dat file.");
            if (vr_data::color_input) {
                std::string name;
                int s = rt::read_line(unit, name);
                if (s != 0)
                    input_error_stat(s, "Error reading coloring input file name from parallelindx.dat file.");
                if (name.size() > 100) name.resize(100);
                vr_data::color_input_file = rt::rtrim(name);
            }
        } else if (line == "__num_domain_partitiong" || line == "__solver_type") {
            std::string skipped;
            int s = rt::read_line(unit, skipped);
            if (s != 0 && s != rt::iostat::end_of_file)
                input_error_stat(s, "Error reading parallelindx.dat file.");
        } else {
            input_error("Unrecognized command " + line + " in parallelindx.dat file.");
        }
    }
    newfileunitmod::freeunit(unit);
    if (!any_key) input_error("The run control file parallelindx.dat is empty.");

    // More threads than processors would only make them wait for each other: the run takes the
    // processors there are and says so in one line.
    requested_threads = 0;
    const int nproc = omp_get_num_procs();
    if (nproc < vr_data::numthread) {
        requested_threads = vr_data::numthread;
        vr_data::numthread = threads_for(nproc);
        rt::write_line(rt::stdout_unit,
                       " Warning: parallelindx.dat asks for " + std::to_string(requested_threads) +
                           " threads (__Number_of_CPU), this machine has " + std::to_string(nproc) +
                           " processors: running on " + std::to_string(vr_data::numthread) + ".");
    }

    derive_solver_settings();
    if (vr_data::restart_sim >= 2) {
        readrestart();
        vr_data::appendoutput = vr_data::re_append;
    } else {
        vr_data::appendoutput = false;
    }
}

}  // namespace tnw
