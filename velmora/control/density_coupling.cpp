// The density coupling of flow and transport and the steady-state density march.
#include "velmora/control/density_coupling.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/balance/mass_balance_flow.h"
#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/control/flow_drivers.h"
#include "velmora/control/timestep_control.h"
#include "velmora/control/transport_drivers.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"

namespace tnw {

namespace vd = vr_data;

namespace {

constexpr const char* kMarchFile = "denmarch.in";
constexpr const char* kFactorFile = "multiplication_factor.dat";

// The relaxed start of an iteration: the first species and the heads between the last iterate
// and the old state.
void relax() {
    // A paccel of 1 starts from the last iterate and 0 from the old state. With 0.25, a last value
    // of 8 and an old value of 4 give 5. Only the first nunk concentrations are blended, so
    // further species start from their last iterate unchanged.
    const double a = vd::paccel;
    for (int i = 1; i <= vd::nunk; ++i) {
        vd::cnew(i) = a * vd::conc_dens(i) + (1.0 - a) * vd::cold(i);
        vd::hnew(i) = a * vd::head_dens(i) + (1.0 - a) * vd::hold(i);
    }
}

void largest_head_change(double& largest, int& at) {
    // The start value lies below any real change, so the first node compared replaces it. at stays
    // 0 only when there is no node.
    largest = -1e30;
    at = 0;
    for (int i = 1; i <= vd::nunk; ++i) {
        double d;
        if (vd::check_relative_head_change_picard) {
            // The floor of 1e-6 on both magnitudes keeps the division defined where a head is
            // zero.
            const double a = std::max(std::fabs(vd::hnew(i)), 1e-6),
                         b = std::max(std::fabs(vd::head_dens(i)), 1e-6);
            d = (a - b) / a;
        } else {
            d = std::fabs(vd::hnew(i) - vd::head_dens(i));
        }
        if (d > largest) {
            largest = d;
            at = i;
        }
    }
}

// Only species flagged as affecting the fluid are compared. If none is flagged, largest stays at
// -1e30 and passes any positive tolerance, so concentration then never holds back convergence.
void largest_conc_change(double& largest, int& at) {
    largest = -1e30;
    at = 0;
    const int nu = vd::nunk;
    for (int s = 1; s <= vd::nspeciesmob; ++s) {
        // The allocation and bound tests must stay ahead of the lookup, which would otherwise read
        // outside the array.
        if (!vd::affects_fluid_props.allocated() || s > vd::affects_fluid_props.ubound() ||
            !vd::affects_fluid_props(s))
            continue;
        // Species lie one after another in blocks of nunk values. With nunk 1000, node 5 of
        // species 2 is entry 1005, while at reports the node number 5. The 64-bit type keeps the
        // product from overflowing in large models.
        const std::int64_t base = static_cast<std::int64_t>(s - 1) * nu;
        for (int i = 1; i <= nu; ++i) {
            const std::int64_t p = base + i;
            double d;
            if (vd::check_relative_conc_change_picard) {
                const double a = std::max(std::fabs(vd::cnew(p)), 1e-10),
                             b = std::max(std::fabs(vd::conc_dens(p)), 1e-10);
                d = (a - b) / a;
            } else {
                d = std::fabs(vd::cnew(p) - vd::conc_dens(p));
            }
            if (d > largest) {
                largest = d;
                at = i;
            }
        }
    }
}

bool fluid_properties_follow() {
    // Properties are recomputed unless irelconc is non-zero and viscosity is constant, both
    // together.
    return vd::irelconc == 0 || !vd::const_visc;
}

void record_step() {
    if (vd::timesteps2file) rt::write_list(vd::idtime, vd::cur_time, vd::delta, vd::density_converged);
}

// A value line of a free-form file: its first value, or a stop naming the file and the item.
template <class T>
void read_value(int unit, const char* file, int line, const char* item, T& value) {
    std::string text;
    int st = rt::read_line(unit, text);
    if (st == 0) {
        // The value goes to a local first, so the caller's variable changes only after a
        // successful read. A blank line counts as a failure even if the list read reports none.
        T v{};
        st = rt::read_list_text(text, v);
        if (st == 0 && rt::rtrim(text).empty()) st = -1;
        if (st == 0) value = v;
    }
    if (st != 0)
        input_error(std::string("Error reading file: ") + file + ", line " +
                    stringhelpersmod::tostring_i4(line) + ": " + item);
}

// A march setting or factor: a finite number above 0 (at least 0 when zero_ok), or a stop naming the
// file, the item and the value.
bool setting_ok(double v, bool zero_ok = false) {
    // The finite test turns away infinities and NaN, which a text number may also produce.
    return std::isfinite(v) && (v > 0.0 || (zero_ok && v == 0.0));
}

void check_setting(const std::string& where, const std::string& item, double v, bool zero_ok = false) {
    if (setting_ok(v, zero_ok)) return;
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    input_error("Input error in file " + where + ": " + item + " is " + text + "; it must be a number " +
                (zero_ok ? "of 0 or more." : "greater than 0."));
}

void skip_line(int unit, const char* file, int line) {
    std::string text;
    if (rt::read_line(unit, text) != 0)
        input_error(std::string("Error reading file: ") + file + ", line " +
                    stringhelpersmod::tostring_i4(line) + ": comment");
}

int open_input(const char* file) {
    int unit = 0;
    // The caller must give the unit back with freeunit after its last read.
    newfileunitmod::getunit(unit);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, file, opt), file);
    return unit;
}

// One table of "multiplication_factor.dat" looked up at key.
double table_factor(int unit, int table, double key) {
    // Each call reads one whole table from the present position of the unit, even when the key
    // falls in its first interval, because the next item of the file starts right after the last
    // pair. Tables must therefore be asked for in file order; the table number serves only the
    // messages.
    const std::string where =
        std::string("Error reading file: ") + kFactorFile + ", table " + stringhelpersmod::tostring_i4(table);
    int n = 0;
    if (rt::read_list(unit, n) != 0 || n < 1) input_error(where + ": number of pairs");
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (rt::read_list(unit, x[i], y[i]) != 0)
            input_error(where + ": pair " + stringhelpersmod::tostring_i4(i + 1));
        // Read after every step: the texts of a message are formed only for a value that fails.
        if (!setting_ok(x[i], true) || !setting_ok(y[i])) {
            std::string table_text = kFactorFile, pair = "pair ";
            table_text.append(", table ").append(stringhelpersmod::tostring_i4(table));
            pair.append(stringhelpersmod::tostring_i4(i + 1));
            check_setting(table_text, pair + ", the Picard iteration count", x[i], true);
            check_setting(table_text, pair + ", the factor", y[i]);
        }
        // Strictly increasing counts also guarantee that the interpolation below never divides by
        // zero.
        if (i > 0 && !(x[i] > x[i - 1]))
            input_error(where + ": the iteration counts must increase, pair " +
                        stringhelpersmod::tostring_i4(i + 1));
    }
    // Outside the table the nearest end value is used, with no extrapolation. A table of one pair
    // gives its factor for every key.
    if (x[0] > key) return y[0];
    if (key > x[n - 1]) return y[n - 1];
    double f = y[0];
    // Linear between neighbours: pairs (5, 1.2) and (10, 0.8) give 1.04 at key 7. A key on an
    // inner pair matches two intervals, and both give that pair's factor.
    for (int i = 0; i + 1 < n; ++i)
        if (x[i] <= key && key <= x[i + 1]) f = y[i] + (y[i + 1] - y[i]) / (x[i + 1] - x[i]) * (key - x[i]);
    return f;
}

}  // namespace

// The density loop calls its flow, transport and balance steps through these pointers, so
// assigning another function changes what the loop runs. A replacement step must report failure
// through solution_failed, which the loop tests after flow and transport.
void (*density_flow_step)() = driver_transient_flow;
void (*density_transport_step)() = driver_transport;
void (*density_flow_balance)() = mass_balance_flow;

// Each pass saves the last iterate, blends it with the old state, solves flow and then transport,
// and compares the results with what was saved. The outcome is left in solution_failed,
// density_converged and dtfac for the caller.
void driver_density() {
    using namespace vr_data;
    solution_failed = false;
    density_converged = false;
    // With the concentrations locked and not solved, one pass is enough, and the limit of 1 leads
    // to the forced convergence below.
    if (lockedtds && !lockedtdsdosolve) maxitdens = 1;
    screen("");
    screen(" Picard loop (density-dependent flow)");
    pcrd_iter = 1;
    const int limit = maxitdens;
    static const rt::Format row("(i5,2(4x,g12.5,2x,i8),3x,2(1x,i3))");
    static const rt::Format conv("(10x,a,g12.5,a,g12.5)");
    while (pcrd_iter <= limit) {
        npicard = pcrd_iter;
        // The iterate must be saved before relax, which reads these copies and overwrites hnew and
        // cnew. The same copies are the reference for the largest changes after the solves.
        for (int i = 1; i <= nunk; ++i) head_dens(i) = hnew(i);
        for (std::int64_t i = 1; i <= cnew.size() && i <= conc_dens.size(); ++i) conc_dens(i) = cnew(i);
        relax();
        // Properties must follow the blended concentrations before the flow solve, which would
        // otherwise use those of the previous pass.
        if (fluid_properties_follow()) update_fluid_properties();
        density_flow_step();
        // A failed solve leaves the loop at once, asking for half the step; no row is recorded for
        // the attempt.
        if (solution_failed) {
            dtfac = 0.5;
            return;
        }
        double dh = 0.0, dc = 0.0;
        int ih = 0, ic = 0;
        largest_head_change(dh, ih);
        density_transport_step();
        if (solution_failed) {
            dtfac = 0.5;
            return;
        }
        largest_conc_change(dc, ic);
        const char* header = " N.Pic.      Max.dh        at          Max.dc        at      #solver (h, c)";
        if (pcrd_iter == 1) {
            screen(header);
            listing("");
            listing(header);
        }
        echo(rt::fmt(row, pcrd_iter, dh, ih, dc, ic, siter_f, siter_t));
        // Both changes must be below their tolerances, and not before the second pass, so a normal
        // convergence takes at least two flow and transport solves.
        if (toldens_head > dh && toldens_conc > dc && pcrd_iter > 1) {
            density_converged = true;
            echo("          Convergence");
            echo(rt::fmt(conv, " dh(", dh, ") < ", toldens_head));
            echo(rt::fmt(conv, " dc(", dc, ") < ", toldens_conc));
            break;
        }
        first_iteration = false;
        // With a single allowed pass, or with almost no weight on the last iterate, the loop ends
        // after one pass. In the second case each pass would start from nearly the old state
        // again, so repeating it would gain little.
        if (maxitdens == 1 || paccel < 1e-6) {
            density_converged = true;
            echo(lockedtds && !lockedtdsdosolve ? " forced convergence with locked in TDS"
                                                : " forced convergence with explicit Picard coupling");
            break;
        }
        ++pcrd_iter;
    }
    if (density_converged) {
        // After convergence the properties are brought up to the final concentrations and
        // transport is solved once more. The flow balance comes last, so it is formed only if that
        // solve succeeds.
        if (fluid_properties_follow()) update_fluid_properties();
        density_transport_step();
        if (solution_failed) {
            dtfac = 0.5;
            return;
        }
        density_flow_balance();
    } else {
        echo_list(" !!! REDUCED time step because of density loop");
        echo_list(" Picard loop failed to converge");
        // Running out of passes counts as a failed solution, like a failed solve, but this path
        // still reaches record_step and writes a row with density_converged false.
        solution_failed = true;
        dtfac = 0.5;
    }
    record_step();
}

void check_density_solution() {
    using namespace vr_data;
    // A failed solution keeps the multiplier its failure set; the controls below would overwrite
    // it.
    if (solution_failed || !tcontrol) return;
    write_dtfac_heading();
    // The start value is far above any practical multiplier, so it cannot by itself trip the lower
    // limit tested at the end.
    dtfac = 1.0e30;
    compute_dtfac(control_head, dh_max, i_dh_max, dh_allowed, " Head          ");
    compute_dtfac(control_depth, dd_max, i_dd_max, dd_allowed, " Water depth   ");
    compute_dtfac(control_sat, ds_max, i_ds_max, ds_allowed, " Saturation    ");
    compute_dtfac(control_nr, static_cast<double>(nnri), 0, static_cast<double>(nnri_allowed),
                  " NR Iteration  ");
    for (int s = 1; s <= nspeciesmob; ++s) {
        // A species without a stored name gets a blank one. The padding brings the label to 15
        // characters, the width of the fixed labels.
        const std::string name = spname.allocated() && s <= spname.ubound() ? spname(s) : std::string();
        const std::string label = rt::padded(" Conc_" + rt::padded(name, 9), 15);
        compute_dtfac(control_conc, dc_max(s), i_dc_max(s), dc_allowed(s), label);
    }
    compute_dtfac(control_mass_change, dm_change_max, 0, dm_change_allowed, " Mass change % ");
    compute_dtfac(control_mass_error, dm_error_max, 0, dm_error_allowed, " Mass error %  ");
    if (isilica > 0) {
        compute_dtfac(control_por, dp_max, i_dp_max, dp_allowed, " Porosity      ");
        compute_dtfac(control_ap, dap_max, i_dap_max, dap_allowed, " Aperture      ");
    }
    compute_dtfac(control_npicard, static_cast<double>(npicard), 0, static_cast<double>(npicard_allowed),
                  " DDF Iteration ");
    repeat_for_porosity_changes();
    echo_list("Timestep multiplier: ", dtfac);
    // A multiplier below the minimum rejects the step: it is marked as failed and the multiplier
    // raised to the minimum. With a minimum of 0.1, a result of 0.03 leaves 0.1 and a failed
    // solution. big_delta keeps the rejected step size, capped by deltamax.
    if (dtfac < dtfac_min) {
        report_small_multiplier();
        big_delta = std::min(delta, deltamax);
        solution_failed = true;
        dtfac = dtfac_min;
    }
}

void read_denmarch() {
    using namespace vr_data;
    const int unit = open_input(kMarchFile);
    struct Item {
        const char* name;
        double* value;  // nullptr: a comment line
        bool zero_ok;   // 0 is a value of the item; every other item is above 0
    };
    // A tolerance, step, factor or increment of 0 or less leaves the march without an end.
    const Item lines[17] = {{"comment", nullptr, false},
                            {"ssd_max_gamdens", &ssd_max_gamdens, true},
                            {"ssd_max_delta", &ssd_max_delta, false},
                            {"ssd_max_paccel", &ssd_max_paccel, false},
                            {"comment", nullptr, false},
                            {"ssd_dhdt_tolerance", &ssd_dhdt_tolerance, false},
                            {"ssd_dcdt_tolerance", &ssd_dcdt_tolerance, false},
                            {"comment", nullptr, false},
                            {"ssd_mf", &ssd_mf, false},
                            {"ssd_mf2", &ssd_mf2, false},
                            {"ssd_mf3", &ssd_mf3, false},
                            {"comment", nullptr, false},
                            {"ssd_p_delta", &ssd_p_delta, false},
                            {"ssd_p_relax", &ssd_p_relax, false},
                            {"comment", nullptr, false},
                            {"ssd_delta_gamdens", &ssd_delta_gamdens, false},
                            {"ssd_max_delta_gamdens", &ssd_max_delta_gamdens, false}};
    for (int k = 0; k < 17; ++k) {
        if (lines[k].value) {
            // The value goes straight into the model variable and is checked there; a value that
            // fails stops the run.
            read_value(unit, kMarchFile, k + 1, lines[k].name, *lines[k].value);
            std::string where = kMarchFile;
            where.append(", line ").append(stringhelpersmod::tostring_i4(k + 1));
            check_setting(where, lines[k].name, *lines[k].value, lines[k].zero_ok);
        } else {
            skip_line(unit, kMarchFile, k + 1);
        }
    }
    newfileunitmod::freeunit(unit);
}

void estimate_multiplication_factor(int npicard, double& mf, double& mf2, double& mf3, double& p_delta,
                                    double& p_relax) {
    // The file is read strictly in sequence: table 1, ssd_p_delta, table 2, ssd_p_relax, table 3.
    // All three tables are looked up with the same Picard count.
    const int unit = open_input(kFactorFile);
    const double key = npicard;
    mf = table_factor(unit, 1, key);
    if (rt::read_list(unit, p_delta) != 0)
        input_error(std::string("Error reading file: ") + kFactorFile + ": ssd_p_delta");
    check_setting(kFactorFile, "ssd_p_delta", p_delta);
    mf2 = table_factor(unit, 2, key);
    if (rt::read_list(unit, p_relax) != 0)
        input_error(std::string("Error reading file: ") + kFactorFile + ": ssd_p_relax");
    check_setting(kFactorFile, "ssd_p_relax", p_relax);
    mf3 = table_factor(unit, 3, key);
    newfileunitmod::freeunit(unit);
}

void denmarch_begin_step() {
    using namespace vr_data;
    // After a step that did not converge, only the step size and the relaxation weight are scaled;
    // the density contrast stays where it is for the next attempt.
    if (!density_converged) {
        delta *= ssd_p_delta;
        paccel *= ssd_p_relax;
        return;
    }
    // The increment grows first and is then added. An increment of 0.001 with factor 2 and cap
    // 0.0015 becomes 0.0015, taking gamdens from 0.01 to 0.0115. The cap on gamdens lets it land
    // exactly on its target, which the end test needs.
    ssd_delta_gamdens = std::min(ssd_delta_gamdens * ssd_mf, ssd_max_delta_gamdens);
    gamdens = std::min(gamdens + ssd_delta_gamdens, ssd_max_gamdens);
    // The cap here is deltamax, while the end test asks for ssd_max_delta, so this growth can meet
    // that test only if deltamax is not the smaller of the two.
    delta = std::min(delta * ssd_mf2, deltamax);
    paccel = std::min(paccel * ssd_mf3, ssd_max_paccel);
}

void denmarch_end_step() {
    using namespace vr_data;
    if (density_converged) {
        // Changes are judged as rates, so a small step cannot pass for a steady state: a head
        // change of 0.02 over a step of 10 gives 0.002. Concentration is judged by species 1
        // alone.
        ssd_dhdt = std::fabs(dh_max / delta);
        ssd_dcdt = std::fabs(dc_max(1) / delta);
        // The march ends only when the full contrast, step size and relaxation weight are reached
        // and both rates are below tolerance, all after a converged step.
        if (gamdens >= ssd_max_gamdens && delta >= ssd_max_delta && paccel >= ssd_max_paccel &&
            ssd_dhdt < ssd_dhdt_tolerance && ssd_dcdt < ssd_dcdt_tolerance) {
            solve_finished = true;
            // The step's rows are written; the steady state adds its result set.
            if (!debug_do_output) book_keep_forced_output();
        }
    }
    // This runs after failed steps too and replaces the factors taken from the march file, which
    // therefore serve only until the first step ends. The new ones take effect in the next
    // denmarch_begin_step.
    estimate_multiplication_factor(npicard, ssd_mf, ssd_mf2, ssd_mf3, ssd_p_delta, ssd_p_relax);
}

}  // namespace tnw
