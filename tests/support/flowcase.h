// Models for the end-to-end flow cases: a column of hexahedra written by the test model writer with
// the settings of a plain run, first-type and flux conditions on its end faces, the run of the
// program in the working folder, and the result files read back with the project's own readers.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"

namespace tnw::testing {

// One material layer of a column: its thickness, its number of cells and its hydraulic
// conductivity (the same in every direction), specific storage and porosity.
struct ColumnLayer {
    double thickness = 1.0;
    int cells = 1;
    double k = 1.0e-4;
    double ss = 1.0e-4;
    float porosity = 0.3f;
};

// The cells of a column: hexahedra, two prisms per sheet, or hexahedra that the run splits into
// six tetrahedra each.
enum class ColumnCells { blocks, prisms, tetrahedra };

// A vertical column of 2 x 2 nodes per sheet and unit cross-section, layers from the bottom up
// (z = 0 at the bottom), one zone per layer, every element active, initial head h0 everywhere.
// With table_rows > 0 the column is variably saturated: one zone whose saturation and relative
// permeability are tables of that many rows (for the case to fill) and initial heads h0 as
// hydraulic heads. Leaves the model state ready to write; a case may change it before writing.
void column_model(const std::vector<ColumnLayer>& layers, double h0, int table_rows = 0,
                  ColumnCells cells = ColumnCells::blocks);

// A box of nx x ny x nz nodes at unit spacing of one van Genuchten soil (alpha 1, n 2, residual
// saturation 0.1) of conductivity k, at rest with the water table at height water_table.
void richards_box(int nx, int ny, int nz, double k, double water_table);

// A box of nx x ny x nz nodes at unit spacing, variably saturated, under a dual-node overland
// domain: one van Genuchten soil (alpha 1, n 2, residual saturation 0.1) of conductivity 0.1, every
// element active, the settings of a plain run. The case sets its heads, steps and conditions.
void ponded_box(int nx, int ny, int nz);

// Makes the model transient with n target times dt, 2 dt, ..., n dt and one output time at the end.
void even_steps(int n, double dt);

// Target times every dt up to end (end / dt of them, rounded) and results written at the output
// times; leaves the model's steady or transient switch as it is.
void steps_up_to(double end, double dt, const std::vector<double>& outputs);

// Two tracked areas over node sheets bottom..top, named first and second, each holding the
// surface nodes whose bits are set in its mask (bit k - 1 for node k).
void two_tracked_areas(const std::string& first, int first_mask, const std::string& second, int second_mask,
                       int top, int bottom = 1);

// Makes zone a van Genuchten-Mualem soil of the given alpha, n and residual saturation (the zone
// arrays of a variably saturated model must exist).
void van_genuchten(int zone, double alpha, double n, double swr);

// The porous-medium node numbers of node sheet s (1 at the bottom).
std::vector<int> sheet_nodes(int s);
// The number of node sheets and the elevation of sheet s of the column model last built in this
// process (write_case builds in a child: a case's checks work out the geometry themselves).
int sheet_count();
double sheet_z(int s);

// A condition of the given type on the node set named set (written with the model), one value
// held over the whole run.
BcCondition held_condition(const std::string& name, int type, const std::string& set, double value);

// Writes the model held in the state (prefix "a", with its ".zelk" and "batch.pfx"), the node sets
// and the condition file into the working folder. Runs in a child so that the caller's state is
// left alone; build fills the state first.
struct CaseModel {
    std::vector<std::pair<std::string, std::vector<int>>> nodesets;
    std::vector<BcCondition> conditions;
};
void write_case(const std::function<CaseModel()>& build);

// The box of the flow-speed comparison: a 20 m cube of n^3 bricks of one van Genuchten soil (K = 1,
// alpha 2 1/m, n 2, residual saturation 0.1, porosity 0.25, specific storage 1e-4 1/m) at rest with
// the water table at 13 m, heads of 11 m and 15 m held on the faces x = 0 and 20 m (on y = 0 and
// 20 m with y_held), the conductivity component zero (1 kxx, 2 kyy, 3 kzz; 0 none) set to 0, ten
// steps of 10 time units, Newton with the computed relaxation factor, a largest head update of 1 m
// and the step control on: the settings a user would choose for it. A case may change them.
CaseModel flow_speed_box(int n, int zero = 0, bool y_held = false);

// In a child, with standard input closed: runs the case in the working folder through the
// program's time loop, with the element geometry kept or computed in every element call, and
// hands back the doubles collect takes from the state at the end (empty, and the test failed,
// when the run does not end normally).
std::vector<double> run_time_loop(bool keep_geometry, const std::function<std::vector<double>()>& collect);

// In a child, with standard input closed: reads the case in the working folder, solves its first
// step and balances it (the balance files flushed). False when the solve cut the step.
bool solve_and_balance_first_step();
// Reads the case in the working folder, with standard input closed, and sets its first step up
// as a run does, up to the flow solution.
void set_up_first_step();

// Asks the next run in the working folder for n threads (its "parallelindx.dat", with no
// wall-clock budget and a fresh start).
void use_threads(int n);

// Runs the program given by binary in the working folder and returns the heads of its one
// porous-medium head result file; fails the test (and returns nothing) when the run does not end
// normally or writes no such file or more than one.
std::vector<double> run_for_heads(const char* binary);

// The values of a binary array file of doubles in the working folder.
std::vector<double> read_values(const std::string& file);
// A time-series file of the run: its variable names (from the VARIABLES line) and its data rows.
struct Series {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    // The column of the named variable (fails the test when there is none).
    std::vector<double> column(const std::string& name) const;
};
// The balance-error column of a fluid balance file: NET1 - NET2 of a transient run; a steady run
// has no storage term, and its error is the net of the sources, NET1.
std::string balance_error_column(const Series& balance);
Series read_series(const std::string& file);

// The names of the files in the working folder that begin with stem, in order.
std::vector<std::string> files_with_stem(const std::string& stem);

// Observation wells of the travel-time cases: makes the model's only observation well a point
// well named name at node.
void one_point_well(const std::string& name, int node);

}  // namespace tnw::testing
