// The example models of scripts/run-example: their writers, and what the result files of a run
// of each show.
#include "support/examplemodels.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/bcwriter.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"
#include "velmora/reader/readerstate.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::testing {
namespace {

namespace vd = vr_data;
namespace tp = trace_particle;
namespace wa = trackwateragemod;
namespace wo = trackwaterageoutputmod;
using flow_solution_interpreter_mod::use_flow_solution_interpreter;

// count times evenly spaced over (0, end].
void evenly(rt::Array<double>& times, int& n, int count, double end) {
    n = count;
    times.allocate(count);
    for (int i = 1; i <= count; ++i) times(i) = end * i / count;
}

// The catchment of the V-catchment case on 20 m cells in the case's steps of 60 s (its peer-band
// check holds at that step; 30 s steps move the time to half the equilibrium by 1 s and the
// recession's outflow by 0.3 % of the equilibrium, for twice the time). The case iterates each
// step until its balance error is 1e-10 of the rain; the example stops at a head change of 1e-4 m,
// in half the iterations, with its hydrograph within 1e-6 of the peak from the case's and the
// balance error of each step within 1e-6 of the rain. ILU(0) of the surface's system (the
// impermeable subsurface's rows are pinned) takes a third of the time of ILU(1).
CaseModel v_catchment() {
    CaseModel m = v_catchment_model(VCatchmentMesh{40, 1, 50, 60.0});
    vd::delnewt = 1.0e-4, vd::resnewt = 1.0e-3;
    vd::level = 0;
    return m;
}

// The infiltration column: 2 m in 40 cells.
constexpr double kColumnWet = 2.0;
constexpr int kColumnCellsWet = 40;

CaseModel column() {
    constexpr double p0 = -2.0, ks = 1.0, rain = 0.2;  // m, m/d, m/d
    column_model({{kColumnWet, kColumnCellsWet, ks}}, 0.0, 3);
    van_genuchten(1, 1.0, 2.0, 0.1);
    // Cells of 1 x 1 x 0.05 m: the control-volume form of the elements, which flat bricks need
    // under upstream weighting of the relative permeability.
    vd::finite_diff = true;
    // Dry: the pressure head p0 everywhere (heads are hydraulic heads).
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = p0 + vd::z(n);
    vd::steady_state = false;
    // Half-hour steps over a day, results every six hours.
    evenly(vd::target_time, vd::nts, 48, 1.0);
    evenly(vd::output_time, vd::nts_out, 4, 1.0);
    // Saturations at the output times: the wetting front is what the example shows.
    vd::kpsat = 1;
    writefaceset("a", "roof", {{vd::ne, 2}});
    CaseModel m;
    m.nodesets = {{"bottom", sheet_nodes(1)}};
    m.conditions = {held_condition("bottom", 1, "bottom", p0), held_condition("rain", 10, "roof", rain)};
    return m;
}

// The pumped well's box: 11 x 11 nodes 10 m apart, an aquifer 10 m thick in two layers.
constexpr int kWellNodes = 11;
constexpr double kWellSpacing = 10.0, kAquifer = 10.0, kWellHead = 20.0, kWellRate = 100.0;  // m, m, m, m^3/d

CaseModel pumped_well() {
    constexpr int n = kWellNodes;
    constexpr double k = 5.0;  // m/d
    vd::prefix.assign(1, 'a');
    block_model(n, n, 3);
    add_well(1);
    finish_model();
    run_settings();
    vd::inactive.fill(0);
    vd::relk_xy.fill(0);
    // Matrix capacity: every unknown with its block neighbours and its partners in the well.
    vd::nja = 40 * vd::hold.size();
    for (int i = 1; i <= vd::nn; ++i) {
        vd::x(i) *= kWellSpacing, vd::y(i) *= kWellSpacing;
        vd::z(i) *= kAquifer / 2.0;
    }
    vd::kxx.fill(k), vd::kyy.fill(k), vd::kzz.fill(k);
    vd::stor.fill(1.0e-4);
    // An open borehole of 0.1 m radius through the aquifer, coupled to it over its screen. Its flow
    // follows Hazen-Williams with C = 120 and a fifth of the factor of metres and days (0.849 in
    // metres and seconds, times 86400): at 100 m^3/d the water in it loses about a millimetre of
    // head over the 10 m screen, as in an open hole, and its head is one level, below the
    // aquifer's by the loss into the screen. The full factor gives the pipe 2e7 times the aquifer's
    // conductivity, past which the iterative solver does not converge.
    vd::wellinfilled.fill(0);
    vd::wellhwfactor = 0.849 * 86400.0 / 5.0;
    vd::wellcplcond.fill(1.0), vd::wellcpllngth.fill(0.1);
    vd::wellminhead.fill(-10.0);
    vd::hold.fill(kWellHead);
    // The pump at the bottom of the well, below the water in it.
    std::vector<int> far, bottom{vd::wellpmlink(1)};
    for (int i = 1; i <= vd::nn; ++i)
        if (vd::x(i) == kWellSpacing * (n - 1) || vd::y(i) == kWellSpacing * (n - 1)) far.push_back(i);
    BcCondition pump = held_condition("pump", 11, "well bottom", -kWellRate);
    pump.domain = 6;
    pump.parameters[2] = pump.parameters[3] = -1.0e30;  // extract at any head
    return {{{"far sides", far}, {"well bottom", bottom}},
            {held_condition("far sides", 1, "far sides", kWellHead), pump}};
}

// The saturated column of the transport examples: 10 m in 100 cells of 0.1 m, conductivity 1 m/d
// and porosity 0.3 between heads of 3 m at the bottom and 0 at the top (q = 0.3 m/d, v = 1 m/d).
constexpr double kColumn = 10.0;
constexpr int kColumnCells = 100;

CaseModel flow_up_the_column() {
    CaseModel m;
    m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(kColumnCells + 1)}};
    m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
    return m;
}

// The grid Peclet and Courant numbers above which a run warns: 2 and 1, which the transport
// examples keep to (Peclet v dz / D = 1, Courant v dt / (R dz) at most 0.5).
void stability_limits() {
    vd::pectol = 2.0, vd::courtol = 1.0;
}

// A tracer entering the column at c = 1 from t = 0: dispersivities 0.1 m along the flow and 0.01 m
// across it, a distribution coefficient
// that retards it twice (R = 1 + Kd rho_b / n = 2) and decay with a half-life of 14 days, steps of
// 0.05 d over 10 d, results every 2 d.
CaseModel solute_column() {
    column_model({{kColumn, kColumnCells, 1.0, 1.0e-6, 0.3f}}, 0.0);
    evenly(vd::target_time, vd::nts, 200, 10.0);
    evenly(vd::output_time, vd::nts_out, 5, 10.0);
    Solute tracer;
    tracer.al = 0.1, tracer.at = 0.01, tracer.kd = 0.3, tracer.decay = std::log(2.0) / 14.0;
    add_transport({tracer}, 0.0, {{sheet_nodes(1), 1, 1.0}}, 0.5);
    stability_limits();
    return flow_up_the_column();
}

// Warm water (25 C) entering the column of water and rock at 10 C: the water's heat capacity is
// half the bulk's, so the thermal front moves at half the water's speed (0.5 m/d) and spreads by
// conduction (bulk conductivity 0.05 over the bulk capacity 1: 0.05 m^2/d); steps of 0.1 d over
// 8 d, results every 2 d.
CaseModel heat_column() {
    column_model({{kColumn, kColumnCells, 1.0, 1.0e-6, 0.3f}}, 0.0);
    evenly(vd::target_time, vd::nts, 80, 8.0);
    evenly(vd::output_time, vd::nts_out, 4, 8.0);
    Solute heat;
    heat.name = "temperature";
    heat.temperature = true;
    add_transport({heat}, 10.0, {{sheet_nodes(1), 1, 25.0}}, 0.5);
    stability_limits();
    vd::rho = 1000.0;
    vd::k_l = 0.05, vd::c_l = 0.5 / 300.0;
    vd::mech_heat_dispersion = false;
    for (int zone = 1; zone <= vd::nzones_prop; ++zone) {
        vd::k_s(zone) = 0.05, vd::c_s(zone) = 0.5, vd::bdens(zone) = 1.0;
        vd::kb_relation(zone) = 0;
        vd::temperature_dependent_ks(zone) = 0;
    }
    return flow_up_the_column();
}

// The particle examples' column: 20 m in 20 cells of 1 m over a plan of 10 m x 10 m, conductivity
// 1 m/d and porosity 0.25 between heads of 22 m at the bottom and 20 m at the top (q = 0.1 m/d,
// v = 0.4 m/d), started at its steady heads; 50 steps of 5 d.
constexpr double kAgeColumn = 20.0, kAgeWidth = 10.0, kAgeLow = 20.0, kAgeHigh = 22.0, kAgeInlet = 0.0;
// The particles' release points (x, y, z), spread over the plan and up the column, each inside a
// cell (a start on a face is moved into its element): they leave at the top after
// (20 - z) / 0.4 = 48.75, 38.75, 26.25 and 13.75 d.
struct Start {
    double x, y, z;
};
const std::vector<Start> kParticleStarts = {
    {2.0, 2.0, 0.5}, {8.0, 3.0, 4.5}, {5.0, 8.0, 9.5}, {2.0, 7.0, 14.5}};
// Their paths are written every 10 d up to 50 d, when the last has left.
constexpr int kTraceTimes = 5;
constexpr double kTraceInterval = 10.0;

CaseModel particles_age() {
    column_model({{kAgeColumn, 20, 1.0, 1.0e-6, 0.25f}}, kAgeHigh);
    for (int i = 1; i <= vd::nn; ++i) vd::x(i) *= kAgeWidth, vd::y(i) *= kAgeWidth;
    for (int s = 1; s <= sheet_count(); ++s)
        for (int n : sheet_nodes(s)) vd::hold(n) = kAgeHigh - (kAgeHigh - kAgeLow) * sheet_z(s) / kAgeColumn;
    vd::steady_state = false;
    evenly(vd::target_time, vd::nts, 50, 250.0);
    evenly(vd::output_time, vd::nts_out, 5, 250.0);
    // Particles released at t = 0 from the points of starts.txt, traced forward to the outlet;
    // their paths up to every 10th day written as VTK polydata, one file per output time
    // (ao.particle_trace.NNNN.vtk), which plotting tools show as lines.
    vd::do_trace_particle = true;
    tp::tracelogging = false;
    auto& tr = tp::tr;
    tr.maxtracecount = 1000, tr.maxtracetime = 1000.0, tr.mininterval = 0.0;
    tr.binary = true, tr.singlefile = false, tr.writetraces = true;
    tr.noutputtimes = kTraceTimes;
    tr.outputtimes.allocate(kTraceTimes);
    for (int k = 1; k <= kTraceTimes; ++k) tr.outputtimes(k) = kTraceInterval * k;
    tr.ninit = 1;
    tr.init.allocate(1);
    tr.init(1).init("starts.txt", 1);
    tr.init(1).count = static_cast<int>(kParticleStarts.size());
    tr.init(1).values.allocate(tr.init(1).count), tr.init(1).values.fill(0.0);
    tr.nwrite = tr.init(1).count, tr.maxreflections = 10;
    // Water age: the water entering at the bottom is new (age 0), the column's water starts at
    // age 0 too and ages as it moves up; one control volume "column" over every node.
    use_flow_solution_interpreter = true;
    wa::trackwaterage = true;
    wa::linearinterp = true;
    wa::minstoreabstol = wa::minstorereltol = 0.0;
    wa::maxratiothresh = 1e6;
    wa::ratiocoeff = 1.0;
    wa::initsubtimelevels(64);
    wa::ageold.allocate(vd::nn);
    wa::ageold.fill(0.0);
    wa::active.allocate(vd::nn);
    wa::active.fill(1);
    for (int n : sheet_nodes(1)) wa::ageold(n) = kAgeInlet, wa::active(n) = 0;
    wo::wateragemeannum = 0;
    wo::wateragecvnum = 1;
    wo::wateragecvid = {"column"};
    wo::wateragecvlumptime = {0};
    wo::wateragecvmask.allocate(vd::nn);
    wo::wateragecvmask.fill(1);
    wo::wateragecvobsnum = 0;
    CaseModel m;
    m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
    m.conditions = {held_condition("inlet", 1, "bottom", kAgeHigh),
                    held_condition("outlet", 1, "top", kAgeLow)};
    return m;
}

bool write_starts() {
    std::ofstream s("starts.txt");
    s << "! x, y, z, group, release time\n";
    for (std::size_t i = 0; i < kParticleStarts.size(); ++i)
        s << kParticleStarts[i].x << ", " << kParticleStarts[i].y << ", " << kParticleStarts[i].z << ", "
          << i + 1 << ", 0.0\n";
    return static_cast<bool>(s);
}

// Appends one formatted line to out.
void append(std::string& out, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
}

// The height at which a profile of node-sheet values (four nodes per sheet, from the bottom, sheets
// dz apart) first falls to `level` going up; -1 when it never does.
double front(const std::vector<double>& v, double dz, double level) {
    for (std::size_t s = 1; 4 * s < v.size(); ++s)
        if (v[4 * s] < level && v[4 * (s - 1)] >= level)
            return dz *
                   (static_cast<double>(s) - 1.0 + (v[4 * (s - 1)] - level) / (v[4 * (s - 1)] - v[4 * s]));
    return -1.0;
}

// The height at which a profile of node-sheet values (four nodes per sheet, from the bottom, sheets
// dz apart) first falls below `level` going down from the top; -1 when it never does.
double front_from_top(const std::vector<double>& v, double dz, double level) {
    if (v.size() < 8) return -1.0;
    for (std::size_t s = v.size() / 4 - 1; s >= 1; --s)
        if (v[4 * (s - 1)] < level && v[4 * s] >= level)
            return dz * (static_cast<double>(s) - (v[4 * s] - level) / (v[4 * s] - v[4 * (s - 1)]));
    return -1.0;
}

// The values of a binary array file of single-precision reals (the saturations); empty when it
// holds none.
std::vector<double> read_real4_values(const std::string& file) {
    const int n = tnwbinaryfilemod::numvals_r4_1d(file);
    std::vector<float> v(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) tnwbinaryfilemod::read_r4_1d(file, n, tnwbinaryfilemod::Span1<float>(v));
    return {v.begin(), v.end()};
}

// The column's wetting front at each output time: where the saturation, going down from the top,
// falls to halfway between the top's and the dry soil's below (the bottom's, held at the start's
// pressure head).
bool report_wetting_front(std::string& out) {
    bool whole = true;
    for (int k = 1; k <= vd::nts_out; ++k) {
        const std::string file = "ao.sat_pm." + vd::outputtimeindex(k);
        const std::vector<double> v =
            std::filesystem::exists(file) ? read_real4_values(file) : std::vector<double>{};
        if (v.size() != 4u * (kColumnCellsWet + 1)) {
            append(out, "  %s: missing or not %d values\n", file.c_str(), 4 * (kColumnCellsWet + 1));
            whole = false;
            continue;
        }
        const double half = 0.5 * (v.front() + v.back());
        const double z = front_from_top(v, kColumnWet / kColumnCellsWet, half);
        append(out,
               "  %s (t = %g d): saturation %.4g at the top, %.4g at the bottom (dry); the wetting front "
               "(saturation %.4g) at z = %.3f m, %.3f m below the top\n",
               file.c_str(), vd::output_time(k), v.back(), v.front(), half, z, kColumnWet - z);
    }
    return whole;
}

// What the result files of a run in the working folder show, one line each; false when a file
// the example writes is missing.
bool report_profiles(std::string& out, const std::string& species, double low, double high,
                     const char* unit) {
    bool whole = true;
    for (int k = 1; k <= vd::nts_out; ++k) {
        const std::string file = "ao.conc_pm." + species + "." + vd::outputtimeindex(k);
        const std::vector<double> v =
            std::filesystem::exists(file) ? read_values(file) : std::vector<double>{};
        if (v.size() != 4u * (kColumnCells + 1)) {
            append(out, "  %s: missing or not %d values\n", file.c_str(), 4 * (kColumnCells + 1));
            whole = false;
            continue;
        }
        const double half = 0.5 * (low + high);
        const double z = front(v, kColumn / kColumnCells, half);
        append(out,
               "  %s (t = %g d): %s %.4g %s at the inlet, %.4g at the outlet; %g %s reached at z = %.2f m\n",
               file.c_str(), vd::output_time(k), species.c_str(), v.front(), unit, v.back(), half, unit, z);
    }
    return whole;
}

bool report(std::string& out, const std::string& name) {
    if (name == "v-catchment") {
        const Series b = read_series("ao.water_balance.dat");
        const std::vector<double> t = b.column("Time"), outlet = b.column("outlet");
        if (t.empty() || t.size() != outlet.size()) return false;
        std::size_t peak = 0;
        for (std::size_t k = 0; k < outlet.size(); ++k)
            if (-outlet[k] > -outlet[peak]) peak = k;
        append(
            out,
            "  ao.water_balance.dat: outflow over the outlet %.4g m^3/s at the end of the rain (t = %g min, "
            "rain x area %.4g m^3/s), %.4g m^3/s at the end (t = %g min)\n",
            -outlet[peak], t[peak] / 60.0, VCatchment::equilibrium, -outlet.back(), t.back() / 60.0);
        return true;
    }
    if (name == "pumped-well") {
        // Well nodes from the bottom: the well's head is level along the open screen.
        const std::vector<double> well = read_values("ao.head_well.0001"),
                                  aquifer = read_values("ao.head_pm.0001");
        if (well.empty() || aquifer.empty()) return false;
        double lo = well.front(), hi = well.front();
        for (double h : well) lo = std::min(lo, h), hi = std::max(hi, h);
        const int centre = vd::wellpmlink(1);
        append(out,
               "  well (ao.head_well.0001): head %.4f m (%.2g m from bottom to top of the screen), drawdown "
               "%.4f m "
               "below the held %.1f m\n",
               lo, hi - lo, kWellHead - lo, kWellHead);
        append(out,
               "  aquifer at the well (ao.head_pm.0001, node %d): head %.4f m, drawdown %.4f m; the well's "
               "head lies "
               "%.4f m below it (the loss into the screen)\n",
               centre, aquifer[static_cast<std::size_t>(centre - 1)],
               kWellHead - aquifer[static_cast<std::size_t>(centre - 1)],
               aquifer[static_cast<std::size_t>(centre - 1)] - lo);
        return true;
    }
    if (name == "column") return report_wetting_front(out);
    if (name == "solute-column") return report_profiles(out, "tracer", 0.0, 1.0, "(c/c0)");
    if (name == "heat-column") return report_profiles(out, "temperature", 10.0, 25.0, "C");
    if (name == "particles-age") {
        std::ifstream times("ao.particle_travel_time.csv");
        std::string line;
        std::getline(times, line);
        int rows = 0;
        while (std::getline(times, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            append(out, "  ao.particle_travel_time.csv: %s\n", line.c_str());
            ++rows;
        }
        // The paths as VTK polydata, one file per output time: its lines and points from the
        // file's own header lines.
        std::vector<std::string> traces;
        for (const std::string& f : files_with_stem("ao.particle_trace."))
            if (f.ends_with(".vtk")) traces.push_back(f);
        for (const std::string& f : traces) {
            std::ifstream in(f, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto points = text.find("\nPOINTS "), lines = text.find("\nLINES ");
            if (!text.starts_with("# vtk DataFile") || points == std::string::npos ||
                lines == std::string::npos) {
                append(out, "  %s: not a VTK polydata file\n", f.c_str());
                return false;
            }
            append(out, "  %s: the particles' paths as VTK polydata: %d lines through %d points\n", f.c_str(),
                   std::atoi(text.c_str() + lines + 7), std::atoi(text.c_str() + points + 8));
        }
        const std::vector<std::string> ages = files_with_stem("ao.water_age_cv.column.");
        if (!ages.empty()) {
            std::ifstream last(ages.back());
            std::string header, row, top;
            std::getline(last, header);
            while (std::getline(last, row)) top = row;
            if (!top.empty() && top.back() == '\r') top.pop_back();
            append(out,
                   "  %s: last node (Node,X,Y,Z,Storage,Age): %s; the steady age of the top node, whose cell "
                   "is half as deep, is (L - dz / 2) n / q = 48.75 d\n",
                   ages.back().c_str(), top.c_str());
        }
        return rows == static_cast<int>(kParticleStarts.size()) && !ages.empty() &&
               static_cast<int>(traces.size()) == tp::tr.noutputtimes;
    }
    return true;
}

}  // namespace

const std::map<std::string, std::function<CaseModel()>>& example_models() {
    static const std::map<std::string, std::function<CaseModel()>> list = {
        {"v-catchment", v_catchment},     {"column", column},           {"pumped-well", pumped_well},
        {"solute-column", solute_column}, {"heat-column", heat_column}, {"particles-age", particles_age},
    };
    return list;
}

bool write_example(const std::string& name) {
    const auto it = example_models().find(name);
    if (it == example_models().end()) return false;
    if (name == "particles-age" && !write_starts()) return false;
    // The run lists every file it writes in its catalogue.
    write_case([&build = it->second] {
        CaseModel m = build();
        readerstate::outputcatalogue = true;
        return m;
    });
    return std::filesystem::exists("batch.pfx") && std::filesystem::exists("ao.gen");
}

bool report_example(const std::string& name, std::string& out) {
    const auto it = example_models().find(name);
    if (it == example_models().end()) return false;
    {
        // The model again in the state, its output times and node numbers, built in a scratch
        // folder: its builders write some of the model's files as they go.
        TempDir scratch;
        it->second();
    }
    return report(out, name);
}

}  // namespace tnw::testing
