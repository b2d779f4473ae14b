// Newton-Raphson solution of the coupled flow system of one step, its convergence tests,
// relaxation and reports.
#include "velmora/flow/newton_loop_flow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "rt/clock.h"
#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/seepage.h"
#include "velmora/control/debug_control.h"
#include "velmora/flow/flow_solution.h"
#include "velmora/flow/nodal_flow_check.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow/primary_variable_switching.h"
#include "velmora/flow/properties_1d.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

// Writes a line to the listing file and then to the screen.
void listing_then_screen(const std::string& line) {
    if (vr_data::ilst > 0) rt::write_line(vr_data::ilst, line);
    rt::write_line(rt::stdout_unit, line);
}

void write_to(int unit, const std::string& line) {
    if (unit > 0) rt::write_line(unit, line);
}

std::string g125(double v) {
    return rt::fmt("(g12.5)", v);
}

// Largest magnitude over 1..nunk: first position of a strictly larger value (a NaN never wins;
// 1 when nothing is larger than minus infinity), and the count above the threshold. Entries
// marked in `held` (when given) count as 0.
void largest(const rt::Array<double>& a, double threshold, double& maxabs, int& node, int& count,
             const std::vector<std::uint8_t>* held = nullptr) {
    maxabs = -std::numeric_limits<double>::infinity();
    node = 1;
    count = 0;
    for (int i = 1; i <= vr_data::nunk; ++i) {
        const double v = held && (*held)[static_cast<std::size_t>(i)] ? 0.0 : std::fabs(a(i));
        if (v > maxabs) {
            maxabs = v;
            node = i;
        }
        if (v > threshold) ++count;
    }
}

double norm2_of_gb(const std::vector<std::uint8_t>* held) {
    double s = 0.0;
    for (int i = 1; i <= vr_data::nunk; ++i)
        if (!held || !(*held)[static_cast<std::size_t>(i)]) s += vr_data::gb(i) * vr_data::gb(i);
    return std::sqrt(s);
}

double range_maxabs(int first, int last) {
    double m = std::numeric_limits<double>::lowest();
    for (int i = first; i <= last; ++i) m = std::max(m, std::fabs(vr_data::delu(i)));
    return m;
}

std::string pass_fail(const char* label, double value, double limit, bool indent) {
    static const rt::Format f("(a,a,es11.4,a,es11.4,a)");
    const bool ok = value <= limit;
    return rt::fmt(f, indent ? std::string(14, ' ') + label : std::string(label), "", value,
                   ok ? " < " : " > ", limit, ok ? "  (PASSED)" : "  (FAILED)");
}

}  // namespace

std::string nrerror_text(int code) {
    std::string t = vr_data::nrerrormsg(code);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

void init_seepage() {
    if (vr_data::qbc_seepage.size() > 0) vr_data::qbc_seepage.fill(-1000000.0);
}

void init_seepagenode() {
    if (vr_data::qbc_seepagenode.size() > 0) vr_data::qbc_seepagenode.fill(-1000000.0);
}

void scalejacobianepsilon() {
    using namespace vr_data;
    double sum = 0.0;
    int count = 0;
    if (impmat) {
        for (int i = nn + nndual + 1; i <= nunk; ++i) {
            if (fracnode(i) || wellnode(i)) {
                sum += std::fabs(hnew(i));
                ++count;
            }
        }
    } else {
        for (int i = 1; i <= nunk; ++i) {
            if (!inactnode(i)) {
                sum += std::fabs(hnew(i));
                ++count;
            }
        }
    }
    epsilon = sum == 0.0 ? epsnoscale : std::max(epsnoscale * sum / count, 1.0e-7);
    epsinv = 1.0 / epsilon;
}

void writeruntimeinfo(int j, double relfac, double delmax, int delnode, int ncdel, double resnorm2,
                      double resmax, int resnode, int ncres, int solviter) {
    using namespace vr_data;
    if (iruntimeinfo <= 0) return;
    static const rt::Format f(
        "(i10,1x,3es23.15e3,1x,f6.2,1x,i2,1x,es23.15e3,1x,es23.15e3,1x,1x,i10,1x,i10,1x,i10,1x,2es23.15e3,1x,"
        "i10,1x,"
        "i10,1x,i10,1x,i5,1x,i5,1x,i0)");
    int dn = delnode, dpm = unknowntopmnode(delnode), nc = ncdel, dcode = unknowntodomainid(delnode),
        sv = solviter;
    if (j == 0) {
        relfac = 0.0;
        delmax = 0.0;
        dn = dpm = nc = dcode = -9999;
        sv = 0;
    }
    rt::write_fmt(iruntimeinfo, f, ntstep, cur_time, delta, sim_time, pcent_done, j, relfac, delmax, dn, dpm,
                  nc, resnorm2, resmax, resnode, unknowntopmnode(resnode), ncres, sv, dcode,
                  unknowntodomainid(resnode));
}

newton_loop_flow::newton_loop_flow() {
    using namespace vr_data;
    const std::size_t n = static_cast<std::size_t>(std::max(maxnewt, 0)) + 1;
    try {
        w.assign(n, under_rel);
        rmax.assign(n, 0.0);
        dmax.assign(n, 0.0);
        rnode.assign(n, 0);
        rcount.assign(n, 0);
        dnode.assign(n, 0);
        dcount.assign(n, 0);
        siter.assign(n, 0);
    } catch (const std::bad_alloc&) {
        check_alloc(1, "Newton work arrays");
    }
    w[0] = 1.0;
    norm2 = nr_2norm_restol > 0.0 || nr_max_resnorm > 0.0 || nr_resnorm_check;
}

double newton_loop_flow::current_norm2() const {
    return norm2 ? resval2 : norm2_of_gb(held.empty() ? nullptr : &held);
}

void newton_loop_flow::writesummaryheader(int unit) const {
    write_to(unit, "");
    write_to(unit, "Summary of nonlinear iteration");
    std::string h = " Iter Relfac          Delval    @Node  @NodePM  NcNode";
    if (norm2) h += "       Resval2";
    h += "        Resval    @Node  @NodePM  NcNode Solv  Dom";
    write_to(unit, h);
}

void newton_loop_flow::writesummarybody(int unit) const {
    using namespace vr_data;
    const int j = k - 1;
    if (first_nliter) {
        if (norm2) {
            write_to(unit, rt::fmt("(a,3x,1pg11.4,28x,1pg12.5,2x,1pg12.5,2i9,i8)", "    0(Initial)", dmax[0],
                                   resval2, rmax[0], rnode[0], unknowntopmnode(rnode[0]), rcount[0]));
        } else {
            write_to(unit, rt::fmt("(a,3x,1pg11.4,28x,1pg12.5,2i9,i8)", "    0(Initial)", dmax[0], rmax[0],
                                   rnode[0], unknowntopmnode(rnode[0]), rcount[0]));
        }
        return;
    }
    const std::string head = rt::fmt("(i5,1pg11.4,1x,1pg11.4,2i9,i8)", j, w[j], dmax[j], dnode[j],
                                     unknowntopmnode(dnode[j]), dcount[j]);
    const std::string norm = norm2 ? rt::fmt("(2x,1pg12.5)", resval2) : std::string();
    const std::string tail = rt::fmt("(2x,1pg12.5,2i9,i8,i5,1x,a2,a,a2)", rmax[j], rnode[j],
                                     unknowntopmnode(rnode[j]), rcount[j], siter[j], dflag, ",", rflag);
    write_to(unit, head + norm + tail);
}

void newton_loop_flow::writeconvmessage(int unit) const {
    using namespace vr_data;
    write_to(unit, pass_fail(" CONVERGENCE: delval  = ", delval, delnewt, false));
    write_to(unit, pass_fail("resval  = ", resval, resnewt, true));
    if (nr_2norm_restol > 0.0) write_to(unit, pass_fail("resval2 = ", resval2, nr_2norm_restol, true));
    write_to(unit, "");
}

void newton_loop_flow::writenewtoninfo(int unit) const {
    using namespace vr_data;
    if (unit <= 0) return;
    rt::write_fmt(unit, "(es23.15e3,3es20.10e3,i10,es20.10e3,i10,1x,f14.2,1x,f14.2,1x,f6.2)", sim_time,
                  delval, resval, current_norm2(), k - 1, delta, nsolv, time_end - time_begin, wall, pdone);
}

void newton_loop_flow::writenewtonruntimeinfo() const {
    using namespace vr_data;
    const int j = k - 1;
    if (first_nliter) {
        writeruntimeinfo(0, 0.0, dmax[0], -9999, -9999, current_norm2(), rmax[0], rnode[0], rcount[0], 0);
    } else {
        writeruntimeinfo(j, w[j], dmax[j], dnode[j], dcount[j], current_norm2(), rmax[j], rnode[j], rcount[j],
                         siter[j]);
    }
}

int newton_loop_flow::divergence_code() {
    using namespace vr_data;
    const double wl = w[k - 1];
    if (!first_timestep && wl < min_relfac_allowed) {
        listing_then_screen("Relaxation factor: " + g125(wl) + " < " + g125(min_relfac_allowed));
        return 2;
    }
    if (wl > 1.001) {
        listing_then_screen("Relaxation factor greater than 1.0");
        return 3;
    }
    if (k >= 2 && !solve_converged) {
        switch (solve_status) {
            case 6:
                return 4;
            case 14:
            case 15:
                return 5;
            case 16:
                return 6;
            default:
                return 7;
        }
    }
    if (k >= 2 && nr_max_resnorm > 0.0 && resval2 > nr_max_resnorm) {
        listing_then_screen("Residual norm: " + g125(resval2) + " > " + g125(nr_max_resnorm));
        return 8;
    }
    if (k >= 3 && nr_resnorm_check && resval2 / resval2_prev > nr_resnorm_fac) {
        listing_then_screen("Residual norm increased by: " + g125(resval2 / resval2_prev) + " > " +
                            g125(nr_resnorm_fac));
        return 9;
    }
    return 0;
}

bool newton_loop_flow::converged() {
    using namespace vr_data;
    const bool res = resval <= resnewt;
    const bool del = delval <= delnewt;
    const bool use_norm = nr_2norm_restol > 0.0;
    const bool norm = use_norm && resval2 <= nr_2norm_restol;
    const bool pass = newtondualconvcheck ? (res && del && (!use_norm || norm)) : (res || del || norm);
    if (!pass) return false;
    // A seepage node held in this assembly away from the head the last solve left it at: the
    // change is not in the solution yet.
    if (seepage_head_change > delnewt) return false;
    bool accept = k > minnewt + 1;
    if (k >= 2 && resval > std::fabs(rmax[k - 2])) {
        listing_then_screen(" Residual > residual at last iteration");
        accept = false;
    }
    if (comprelfac && w[k - 1] < min_relfac_convergence) {
        listing_then_screen(" Relaxation factor less than " + g125(min_relfac_convergence));
        accept = false;
    }
    if (!accept) return false;
    if (n_flow_check) {
        bool ok = true;
        compute_n_flow_error(ok);
        if (!ok) {
            listing_then_screen(" Failed nodal flow check");
            return false;
        }
    }
    return true;
}

double newton_loop_flow::relaxation(int kk) {
    using namespace vr_data;
    double f = 1.0;
    if (kk > 1) {
        const double prod = dprev * wprev;
        // A previous update that moved no unknown by more than the change the convergence test
        // takes for none (the first solve of a step whose held heads the first assembly put in
        // place is one: its change is rounding) leaves no ratio to judge by: take the full step.
        // Its rounding would otherwise make the ratio huge and the factor all but zero, and the
        // updates after it would climb back from that factor one by one.
        if (std::fabs(prod) > std::max(delnewt, 0.0)) {
            const double s = dmax[kk] / prod;
            f = s >= -1.0 ? (3.0 + s) / (3.0 + std::fabs(s)) : 0.5 / std::fabs(s);
        }
    }
    if (delval * f > dellim) f = dellim / delval;
    dprev = dmax[kk];
    wprev = f;
    double dh = delval;
    if (impmat) dh = range_maxabs(nn + nndual + 1, nunk - numwallnodepm);
    const double dd_olf = nnolf > 0 ? range_maxabs(olf_s, olf_e) : 0.0;
    const double dd_chan = channn > 0 ? range_maxabs(chanstartnunk, chanendnunk) : 0.0;
    dh = std::max(dh, 1.0e-10);
    const double dd = std::max(dd_olf, std::max(dd_chan, 1.0e-10));
    return std::min({f, nr_dhtol / dh, nr_ddtol / dd});
}

bool newton_loop_flow::olf_exchange_ok() const {
    using namespace vr_data;
    if (!overland_flow || !(nr_max_exch_olf < kHuge) || !(nr_max_exch_olf_resid < kHuge)) return true;
    static const rt::Format f("(a,es18.10e3,a,es18.10e3,a,i0)");
    for (int i = olf_s; i <= olf_e; ++i) {
        if (std::fabs(bottom_leakage_flux(i)) > nr_max_exch_olf && std::fabs(gb(i)) > nr_max_exch_olf_resid) {
            const std::string a = rt::fmt(f, "Olf exchange ", bottom_leakage_flux(i), " > ", nr_max_exch_olf,
                                          " at olf node ", i);
            const std::string b =
                rt::fmt(f, "Olf residual ", gb(i), " > ", nr_max_exch_olf_resid, " at olf node ", i);
            for (int unit : {ilst, rt::stdout_unit}) {
                write_to(unit, "");
                write_to(unit, a);
                write_to(unit, b);
            }
            return false;
        }
    }
    return true;
}

void newton_loop_flow::run() {
    using namespace vr_data;
    delu.fill(0.0);
    nnri = 0;
    nrerror_code = 1;
    nsolv = prev_solviter;
    first_nliter = true;
    newtonsolve = true;
    if (existbc_seepage) init_seepage();
    if (existbc_seepagenode) init_seepagenode();
    if (do_primary_variable_switching) set_primary_variable();
    writesummaryheader(rt::stdout_unit);
    writesummaryheader(ilst);

    if (!do_primary_variable_switching) {
        // A line node below its floor is taken at it before the first assembly: its equations are
        // the same anywhere below, and a dry channel node more than the increment below its
        // smallest depth would keep that depth when raised, and with it a Jacobian row of zeros.
        line_lowest = line_floors();
        for (const auto& [i, lowest] : line_lowest) hnew(i) = std::max(hnew(i), lowest);
    }
    bool ok = false;
    bool total_added = false;
    for (k = 1; k <= maxnewt; ++k) {
        first_nliter = k == 1;
        if (runtime_debug) read_debug_control();
        if (isolv_info > 0 && ilst > 0) {
            rt::write_line(ilst, "");
            rt::write_fmt(ilst, "(a,i3)", "NONLINEAR SOLUTION - ITERATION ", k);
        }
        if (debug_et && idbg > 0) rt::write_line(idbg, rt::list_text("newton iteration ", k));
        if (scalejacobianeps) scalejacobianepsilon();
        set_matrix_flow();
        if (rem_neg_c_global) rem_neg_c_globally(k);
        debug_print(debug_flow, 2);

        // A pipe node at its lowest head, or a channel node at its smallest depth, whose residual
        // asks for a lower value is held there by the floor: its residual is what the floor
        // supplies, which no update can take away (an unchanging residual there would otherwise
        // decide the residual tests, and a change in its last digits the test of a growing
        // residual).
        const std::vector<std::uint8_t>* hold_mask = nullptr;
        if (!line_lowest.empty()) {
            held.assign(static_cast<std::size_t>(nunk) + 1, 0);
            for (const auto& [i, lowest] : line_lowest)
                held[static_cast<std::size_t>(i)] = hnew(i) <= lowest && gb(i) < 0.0;
            hold_mask = &held;
        }
        largest(gb, resnewt, resval, rnode[k - 1], rcount[k - 1], hold_mask);
        rmax[k - 1] = hold_mask && held[static_cast<std::size_t>(rnode[k - 1])] ? 0.0 : gb(rnode[k - 1]);
        rflag = unknowntodomainflag(rnode[k - 1]);
        if (norm2) {
            const double n2 = norm2_of_gb(hold_mask);
            resval2_prev = k == 1 ? n2 : resval2;
            resval2 = n2;
        }
        writesummarybody(rt::stdout_unit);
        writesummarybody(ilst);
        if (runtimeinfo) writenewtonruntimeinfo();

        nrerror_delnode = dnode[k - 1];
        nrerror_resnode = rnode[k - 1];
        nrerror_delmax = dmax[k - 1];
        nrerror_resmax = rmax[k - 1];

        if (const int code = divergence_code(); code != 0) {
            nrerror_code = code;
            break;
        }
        const bool conv = converged();
        nsolv += siter[k - 1];
        if (conv) {
            ok = true;
            break;
        }

        nnri = k;
        debug_print(debug_flow, 6);
        bool small = false;
        precondmod::iluc(small);
        if (small) {
            if (first_timestep) precondmod::fatal_small_diagonal_first_step();
            nrerror_code = 12;
            break;
        }
        delu.fill(0.0);
        int iters = maxfit;
        w1solveparallelmod::w1solv_parallel(iters, 0.0, restol, resreltol, 0.0, checkinitconv, delu,
                                            isolv_info, solve_converged, solve_status);
        siter[k] = iters;
        debug_print(debug_flow, 3);

        largest(delu, delnewt, delval, dnode[k], dcount[k]);
        dmax[k] = delu(dnode[k]);
        dflag = unknowntodomainflag(dnode[k]);
        if (comprelfac) w[k] = relaxation(k);

        if (debug_delval_node) output_debug_node(dnode[k], "delval");
        if (debug_resval_node && rnode[k - 1] != 0) output_debug_node(rnode[k - 1], "resval");

        if (do_primary_variable_switching) {
            update_switched_unknowns(w[k]);
        } else {
            for (int i = 1; i <= nunk; ++i) hnew(i) += w[k] * delu(i);
            // The floors hold a surface or channel node at its smallest depth and a pipe node at
            // its lowest head: the change the next convergence test measures is the one applied,
            // not the update the floor undid (a drained node would otherwise ask for the same
            // update in every iteration). A line node's equations are the same at any value below
            // its floor, so the value taken there is the floor: the next update starts from it.
            bool clipped = false;
            auto floor = [&](int i, double lowest) {
                if (!(hnew(i) < lowest)) return;
                const double before = hnew(i) - w[k] * delu(i);
                hnew(i) = lowest;
                if (w[k] != 0.0) delu(i) = (lowest - before) / w[k];
                clipped = true;
            };
            if (overland_flow)
                for (int i = olf_s; i <= olf_e; ++i) floor(i, min_depth);
            for (const auto& [i, lowest] : line_lowest) floor(i, lowest);
            if (clipped) {
                largest(delu, delnewt, delval, dnode[k], dcount[k]);
                dmax[k] = delu(dnode[k]);
            }
        }
        if (debug_pause_newton_loop) pause("DEBUG CONTROL: pause Newton loop, press a key to continue");
    }

    if (ok) {
        writeconvmessage(rt::stdout_unit);
        writeconvmessage(ilst);
        time_end = rt::cpu_time();
        wall = rt::wall_time() - start_sim_time;
        const double span = target_time(nts) - tinit;
        pdone = span != 0.0 ? (sim_time - tinit) * 100.0 / span : 100.0;
        writenewtoninfo(inewtoninfo);
        nsolv = 0;
        if (do_primary_variable_switching) global_saturation_to_pressure();
        nr_iteration += nnri;
        total_added = true;
        if (olf_exchange_ok()) {
            prev_solviter = 0;
            nrerror_code = 1;
            return;
        }
        nrerror_code = 10;
    }
    if (!total_added) nr_iteration += nnri;
    if (nrerror_code == 1 && k >= maxnewt) nrerror_code = 11;
    listing_then_screen(" DIVERGENCE: " + nrerror_text(nrerror_code));
    prev_solviter = nsolv;
    reduce_delta = -1;
}

void newton_loop_flow_solve() {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    if (wall_newton_first == 0.0) wall_newton_first = t0;
    const double a = wctime_assembly, b = wctime_bc, f = wctime_iluc, s = wctime_solver;
    newton_loop_flow nl;
    nl.run();
    wctime_newton += rt::wall_time() - t0;
    wctime_newton_assembly += wctime_assembly - a;
    wctime_newton_bc += wctime_bc - b;
    wctime_newton_iluc += wctime_iluc - f;
    wctime_newton_solver += wctime_solver - s;
}

}  // namespace tnw
