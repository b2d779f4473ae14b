/*
 * Builds flow models in the global model state, writes them as input files, runs the program on
 * them and reads the results back. A builder lays out the mesh, finishes the model and applies the
 * run settings, and only then sets its own properties, so that these stand over the writer's
 * values. write_case runs a builder in a child process, so the model reaches a later run only
 * through files in the working folder. A run in a child likewise hands its numbers back through
 * state.bin or its result files. The one state kept here is sheet_elevations, which column_model
 * refills.
 */
#include "support/flowcase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "rt/units.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/balance/mass_balance_flow.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/initialize_program.h"
#include "velmora/control/transport_drivers.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/flow/flow_solution.h"
#include "velmora/flow/newton_loop_flow.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"
#include "velmora/update/preprocess_all.h"

namespace tnw::testing {

namespace vd = vr_data;
namespace fs = std::filesystem;

namespace {

// Elevation of each node sheet, bottom first, so index s - 1 belongs to sheet s. It is empty until
// column_model has run in this process: sheet_count then gives 0 and sheet_z throws.
std::vector<double> sheet_elevations;

// Zones as a plain model has them: relative permeability in every direction (the writer's first
// zone has it horizontal only) and every element active.
void plain_zones() {
    vd::relk_xy.fill(0);
    vd::inactive.fill(0);
}

}  // namespace

void ponded_box(int nx, int ny, int nz) {
    vd::prefix = "a";
    block_model(nx, ny, nz);
    unsaturated_zones({3});
    add_overland(1);
    finish_model();
    run_settings();
    plain_zones();
    vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 0.1;
    van_genuchten(1, 1.0, 2.0, 0.1);
}

// The single output time is the last target: n = 4 and dt = 0.5 give targets 0.5, 1, 1.5 and 2 and
// output at 2. output_time is filled but not allocated here, so it must already have an entry.
void even_steps(int n, double dt) {
    vd::steady_state = false;
    vd::nts = n;
    vd::target_time.allocate(n);
    for (int i = 1; i <= n; ++i) vd::target_time(i) = dt * i;
    vd::output_time(1) = dt * n;
}

void steps_up_to(double end, double dt, const std::vector<double>& outputs) {
    // Rounding matters because a quotient can fall just short of a whole number: 0.3 / 0.1 is
    // slightly below 3 in doubles and would truncate to 2 steps. When dt does not divide end, the
    // last target misses it: end 1 and dt 0.3 give 3 steps, up to 0.9.
    const int steps = static_cast<int>(std::lround(end / dt));
    vd::nts = steps;
    vd::target_time.allocate(steps);
    for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
    vd::nts_out = static_cast<int>(outputs.size());
    vd::output_time.allocate(vd::nts_out);
    for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = outputs[static_cast<std::size_t>(k - 1)];
}

void two_tracked_areas(const std::string& first, int first_mask, const std::string& second, int second_mask,
                       int top, int bottom) {
    namespace pt = polygontrackingmod;
    pt::dopolygontracking = true;
    pt::npoly = 2;
    pt::idname.allocate(2);
    pt::idname(1) = first, pt::idname(2) = second;
    pt::sheetbot.allocate(2);
    pt::sheetbot.fill(bottom);
    pt::sheettop.allocate(2);
    pt::sheettop.fill(top);
    // There is one mask word per area, so only surface nodes numbered within the bits of an int
    // can be chosen. Mask 5 (binary 101) picks nodes 1 and 3.
    pt::activenode.allocate(1, 2);
    pt::activenode(1, 1) = first_mask, pt::activenode(1, 2) = second_mask;
}

void richards_box(int nx, int ny, int nz, double k, double water_table) {
    vd::prefix = "a";
    block_model(nx, ny, nz);
    unsaturated_zones({3});
    finish_model();
    run_settings();
    plain_zones();
    vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = k;
    van_genuchten(1, 1.0, 2.0, 0.1);
    // One hydraulic head everywhere means no gradient and so no initial flow. The pressure head
    // still varies with height: with the table at 13, a node at z = 15 starts at -2.
    vd::hold.fill(water_table);
}

CaseModel flow_speed_box(int n, int zero, bool y_held) {
    constexpr double side = 20.0;
    // n bricks along a side need n + 1 nodes.
    richards_box(n + 1, n + 1, n + 1, 1.0, 13.0);
    const double h = side / n;
    // The box comes at unit spacing and is stretched to the cell size: n = 10 gives h = 2 and
    // nodes at 0, 2, ..., 20.
    for (int i = 1; i <= vd::nn; ++i) vd::x(i) *= h, vd::y(i) *= h, vd::z(i) *= h;
    vd::por(1) = 0.25f;
    vd::stor(1) = 1.0e-4;
    // Replaces the alpha of 1 that richards_box gave the zone.
    van_genuchten(1, 2.0, 2.0, 0.1);
    vd::hold.fill(13.0);
    vd::level = 0;
    even_steps(10, 10.0);
    vd::deltamin = 1.0e-6;
    vd::comprelfac = true;
    vd::under_rel = 1.0;
    vd::min_relfac_allowed = 0.0;
    vd::min_relfac_convergence = 0.0;
    vd::dellim = 1.0e20;
    vd::nr_dhtol = 1.0;
    vd::delnewt = 1.0e-6;
    vd::resnewt = 1.0e-8;
    vd::restol = 1.0e-10;
    vd::resreltol = 1.0e-8;
    vd::maxnewt = 40;
    vd::maxfit = 500;
    vd::newtinfo = true;
    vd::tcontrol = true;
    vd::deltamax = 10.0;
    vd::deltain = 10.0;
    if (zero == 1) vd::kxx(1) = 0.0;
    if (zero == 2) vd::kyy(1) = 0.0;
    if (zero == 3) vd::kzz(1) = 0.0;
    std::vector<int> west, east;
    for (int i = 1; i <= vd::nn; ++i) {
        const double c = y_held ? vd::y(i) : vd::x(i);
        // Half a cell of slack finds the face nodes despite rounding in the scaled coordinates and
        // cannot reach the next plane of nodes. With h = 2, the first set takes c < 1 and the
        // second c > 19.
        if (c < 0.5 * h) west.push_back(i);
        if (c > side - 0.5 * h) east.push_back(i);
    }
    CaseModel m;
    m.nodesets = {{"west", west}, {"east", east}};
    // The two heads lie either side of the initial 13, so water enters at the far face and leaves
    // at coordinate 0. The sets keep the names west and east when the y faces are held.
    m.conditions = {held_condition("west", 1, "west", 11.0), held_condition("east", 1, "east", 15.0)};
    return m;
}

void van_genuchten(int zone, double alpha, double n, double swr) {
    vd::mprops_unsat_type(zone) = 3;
    vd::unsat_functype(zone) = 0;
    // beta holds n, and gamma is the Mualem exponent 1 - 1/n: n = 2 gives 0.5. It is positive only
    // for n above 1.
    vd::swr(zone) = swr, vd::alpha(zone) = alpha, vd::beta(zone) = n, vd::gamma(zone) = 1.0 - 1.0 / n;
    vd::pore_connect(zone) = 0.5, vd::aentry(zone) = 0.0, vd::krwmin(zone) = 1.0e-9;
}

void column_model(const std::vector<ColumnLayer>& layers, double h0, int table_rows, ColumnCells kind) {
    int cells = 0;
    // The mesh is made in one call, so the cells of all layers are summed first; that many cells
    // need one more node sheet.
    for (const ColumnLayer& l : layers) cells += l.cells;
    vd::prefix = "a";
    if (kind == ColumnCells::prisms)
        prism_model(2, 2, cells + 1);
    else
        block_model(2, 2, cells + 1);
    elementwise_properties(false);
    if (table_rows > 0) {
        unsaturated_zones({2});
        vd::max_table = table_rows;
    }
    finish_model();
    run_settings();
    // The tetrahedral column is written as blocks, and this switch asks the run to split them. The
    // element loop below therefore still counts blocks.
    vd::tetra = kind == ColumnCells::tetrahedra;

    sheet_elevations.assign(1, 0.0);
    // Each layer is divided evenly on top of the one below: 0.5 in 1 cell, then 1.0 in 4 cells,
    // give sheets at 0, 0.5, 0.75, 1, 1.25 and 1.5.
    for (const ColumnLayer& l : layers)
        for (int c = 1; c <= l.cells; ++c)
            sheet_elevations.push_back(sheet_elevations.back() + l.thickness / l.cells);
    for (int s = 1; s <= sheet_count(); ++s)
        for (int n : sheet_nodes(s)) vd::z(n) = sheet_elevations[static_cast<std::size_t>(s - 1)];

    // The elements of a sheet of cells follow one another (vd::ne2d of them).
    int e = 0;
    // e runs on from layer to layer, which matches elements numbered from the bottom up. A layer
    // of 3 cells takes 3 elements as blocks and 6 as prisms, where ne2d is 2.
    for (const ColumnLayer& l : layers)
        for (int c = 1; c <= l.cells * vd::ne2d; ++c) {
            ++e;
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = l.k;
            vd::stor(e) = l.ss;
            vd::por(e) = l.porosity;
        }
    plain_zones();
    vd::hold.fill(h0);
    if (table_rows > 0) vd::npstab_size(1) = vd::nsktab_size(1) = table_rows;
}

std::vector<int> sheet_nodes(int s) {
    // Holds for the 2 x 2 sheets of column_model only, not for wider boxes: sheet 3 has nodes 9 to
    // 12.
    const int first = (s - 1) * 4;
    return {first + 1, first + 2, first + 3, first + 4};
}

int sheet_count() {
    return static_cast<int>(sheet_elevations.size());
}

double sheet_z(int s) {
    return sheet_elevations.at(static_cast<std::size_t>(s - 1));
}

BcCondition held_condition(const std::string& name, int type, const std::string& set, double value) {
    BcCondition c;
    c.name = name;
    c.type = type;
    c.setname = set;
    // The panel holding the run: every time after 0, the steady state's time (1e20) among them.
    c.times = {0.0, 1.0e30};
    // Equal values at both ends keep the condition constant, whether it is stepped or interpolated
    // between the times.
    c.values = {value, value};
    return c;
}

void write_case(const std::function<CaseModel()>& build) {
    ChildResult w = run_in_child([&build] {
        CaseModel m = build();
        write_model_files();
        for (const auto& [name, nodes] : m.nodesets) writenodeset("a", name, nodes);
        BcFile f;
        f.conditions = m.conditions;
        writebcfileforprefix("a", f);
    });
    // A fatal assertion returns from this function only; the calling test goes on unless it checks
    // for the failure itself.
    ASSERT_TRUE(w.exited && w.status == 0) << w.out << w.err;
    std::FILE* z = std::fopen("a.zelk", "w");
    if (z) std::fclose(z);
    // Names the prefix for the run. It must agree with the vd::prefix set by the builders and with
    // the prefix of the node set and condition files.
    std::FILE* p = std::fopen("batch.pfx", "w");
    ASSERT_NE(p, nullptr);
    std::fputs("a\n", p);
    std::fclose(p);
}

std::vector<double> run_time_loop(bool keep_geometry, const std::function<std::vector<double>()>& collect) {
    const ChildResult run = run_in_child([keep_geometry, &collect] {
        const int fd = ::open("/dev/null", O_RDONLY);
        // With /dev/null as standard input, a prompt reads end of file at once instead of waiting
        // for a terminal.
        if (fd >= 0) ::dup2(fd, 0);
        initialize_program();
        // Set after start-up and before the first pass, so that one choice governs the whole time
        // loop.
        vr_data::keep_element_geometry = keep_geometry;
        while (!vr_data::solve_finished) velmora_pass();
        rt::flush_all();
        // collect runs in the child, where the final state is. Anything it changes in captured
        // variables is lost to the caller; only the returned doubles get across.
        const std::vector<double> v = collect();
        std::ofstream out("state.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(v.data()),
                  static_cast<std::streamsize>(v.size() * sizeof(double)));
    });
    EXPECT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    // EXPECT_TRUE does not stop the function, so this return keeps a failed run from picking up a
    // state.bin left by an earlier one.
    if (!run.exited || run.status != 0) return {};
    std::ifstream in("state.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is bare doubles with no count, so its length gives the number: 24 bytes are 3
    // values. An empty file gives an empty vector.
    std::vector<double> v(bytes.size() / sizeof(double));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
    return v;
}

// Replaces standard input and fills the global state of the calling process, so it belongs in a
// child. The calls build on one another and keep this order.
void set_up_first_step() {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) ::dup2(fd, 0);
    initialize_program();
    begin_timestep();
    preprocess_all();
    porositytototalporosity();
}

bool solve_and_balance_first_step() {
    set_up_first_step();
    // Cleared first, so that a nonzero value afterwards comes from this solve.
    vd::reduce_delta = 0;
    if (vd::flow_equation_linearity == 1)
        linear_flow_solution();
    else
        newton_loop_flow_solve();
    // After a cut step there is no accepted solution to balance, so no balance is computed or
    // flushed.
    if (vd::reduce_delta != 0) return false;
    mass_balance_flow();
    // The counterpart of porositytototalporosity in set_up_first_step, called only once the
    // balance has used the total form.
    totalporositytoporosity();
    // Rows still held in buffers might otherwise be missing from the balance files the caller
    // reads next.
    flushmbalflowfilebuffers();
    return true;
}

void use_threads(int n) {
    std::ofstream f("parallelindx.dat", std::ios::trunc);
    f << "__Number_of_CPU\n" << n << "\n__Writing_Output_Time\n -1.0\n__Simulation_Restart\n 1\n";
}

std::vector<double> run_for_heads(const char* binary) {
    const ChildResult r = run_program(binary);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    // Files are matched by name alone, so head files left in the folder by an earlier run are
    // counted too.
    const std::vector<std::string> files = files_with_stem("ao.head_pm.");
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    return read_values(files.back());
}

std::vector<double> read_values(const std::string& file) {
    const int n = tnwbinaryfilemod::numvals_r8_1d(file);
    // A negative count would turn into a huge size in the cast; it is raised to 0 and gives an
    // empty vector.
    std::vector<double> v(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) tnwbinaryfilemod::read_r8_1d(file, n, tnwbinaryfilemod::Span1<double>(v));
    return v;
}

Series read_series(const std::string& file) {
    Series s;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        if (line.compare(first, 10, "VARIABLES=") == 0) {
            // q stands on an opening quote and e on its closing one; moving q to e makes the next
            // search start beyond the pair. Blanks and commas inside quotes stay in the name, as
            // in "NET1 Sources/Sinks".
            for (std::size_t q = line.find('"'); q != std::string::npos; q = line.find('"', q + 1)) {
                const std::size_t e = line.find('"', q + 1);
                if (e == std::string::npos) break;
                s.names.push_back(line.substr(q + 1, e - q - 1));
                q = e;
            }
            continue;
        }
        const char c = line[first];
        // Only lines starting like a number are data; titles and zone headers are passed over. The
        // cast is needed because isdigit is undefined for negative char values.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) continue;
        std::istringstream row(line);
        std::vector<double> v;
        // Reading stops at the first token that is not a number, so a row can be shorter than the
        // name list.
        for (double x; row >> x;) v.push_back(x);
        s.rows.push_back(v);
    }
    return s;
}

std::vector<double> Series::column(const std::string& name) const {
    std::vector<double> v;
    const auto it = std::find(names.begin(), names.end(), name);
    EXPECT_NE(it, names.end()) << "no variable " << name;
    if (it == names.end()) return v;
    const auto k = static_cast<std::size_t>(it - names.begin());
    // A short row yields NaN rather than being dropped, so entry i of every column belongs to row
    // i.
    for (const auto& r : rows) v.push_back(k < r.size() ? r[k] : std::nan(""));
    return v;
}

std::vector<std::string> files_with_stem(const std::string& stem) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        const std::string n = e.path().filename().string();
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        if (n.rfind(stem, 0) == 0) names.push_back(n);
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string balance_error_column(const Series& balance) {
    const std::string error = "ERROR (NET1-NET2)";
    return std::find(balance.names.begin(), balance.names.end(), error) != balance.names.end()
               ? error
               : "NET1 Sources/Sinks";
}

// Observation wells of the travel-time cases.
void one_point_well(const std::string& name, int node) {
    vd::obs_wells = true;
    // One well with one node makes every count 1 and jobs 1 x 1. A second call replaces the well
    // instead of adding another.
    vd::nobsw = 1;
    vd::max_nn_obsw = 1;
    vd::nntot_obsw = 1;
    vd::obs_well_name = {name};
    vd::nn_obsw = {1};
    vd::jobs.allocate(1, 1);
    vd::jobs(1, 1) = node;
}

}  // namespace tnw::testing
