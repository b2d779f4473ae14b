// End-of-step transport bookkeeping: Peclet files, initial masses, the species balances with the
// empty-system check, the locked total-dissolved-solids flags, and the element-wise total mass.
#include "velmora/transport/mass_balance_transport_all.h"

#include <cmath>
#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/balance/rawmassbalance.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/mass_balance_transport.h"

namespace tnw {

namespace {

namespace vd = vr_data;

using vr_data::flag;
using vr_data::value_of;

// Writes the three components per element as single-precision cell vectors, one file for each set.
// dprop2 is a shared work buffer, refilled for each file.
void writepecletfiles() {
    using namespace vr_data;
    const std::string description = rt::padded(rt::list_text(output_time(1)), 80);
    // The buffer is replaced only if it is too small, so it may have more rows than ne. At least
    // one row is asked for, even in a model without elements.
    if (!dprop2.allocated() || dprop2.size(1) < ne || dprop2.size(2) < 3)
        check_alloc(dprop2.allocate(std::max(ne, 1), 3), "binary file vector 2D write buffer");
    const struct {
        const char* stem;
        const rt::Array<double>*x, *y, *z;
    } sets[] = {{"o.Peclet_pm.", &pecx, &pecy, &pecz}, {"o.DiffPeclet_pm.", &pecx2, &pecy2, &pecz2}};
    for (const auto& s : sets) {
        const std::string name = rt::rtrim(prefix) + s.stem + outputtimeindex(1);
        for (int e = 1; e <= ne; ++e) {
            dprop2(e, 1) = static_cast<float>((*s.x)(e));
            dprop2(e, 2) = static_cast<float>((*s.y)(e));
            dprop2(e, 3) = static_cast<float>((*s.z)(e));
        }
        // The file is announced to the output writer with its layout of 3 values for ne cells, and
        // then written with that same layout.
        outfilewriter.binaryfilereal4(name, outfiletrackermod::var_location_cell, 0.0f, 3, ne,
                                      unitsparsermod::parseunits("1"));
        // The step between components is the buffer's real row count, not ne. With 1000 rows and
        // ne = 800, the second component starts 1000 values on; a step of 800 would read leftovers
        // of the first.
        tnwbinaryfilemod::write_r4_2d(
            name, description, 1, ne,
            tnwbinaryfilemod::View2<float>(dprop2.data(), ne, 3, 1, dprop2.size(1)));
    }
}

// A continued run's first balance starts from the state of the run it continues.
bool restoredmasses() {
    // Nothing held means a fresh start, and a different number of arrays means that the held state
    // does not fit this model; both return false, and the caller then computes the initial masses.
    if (transportbalanceheld.empty()) return false;
    const std::vector<rt::Array<double>*> state = transportbalancestate();
    if (state.size() != transportbalanceheld.size()) return false;
    // Arrays are matched by position alone, so the held list must have been built in the order
    // transportbalancestate uses.
    for (std::size_t k = 0; k < state.size(); ++k) *state[k] = transportbalanceheld[k];
    transportbalanceheld.clear();
    return true;
}

// Sets the storage that the first balance is compared with, either taken over from a continued run
// or summed from the parts found at the start, and opens the raw balance files in both cases.
void initialmasses() {
    using namespace vr_data;
    // Comes before the restore, which would overwrite massipm with the mass of the earlier run.
    if (prod_elmts && age_isp >= 1) injected_mass = massipm(age_isp);
    // A restored state brings its own cumulative totals, so the zeroing and the listing below are
    // skipped; running them would lose the history of the continued run.
    if (restoredmasses()) {
        for (int isp = 1; isp <= nsptot; ++isp) openrawmassbalancefile(isp);
        return;
    }
    const std::string hyphens(29, '-');
    rt::write_line(ilst, hyphens);
    rt::write_line(ilst, "Initial mass/energy in system");
    rt::write_line(ilst, hyphens);
    for (int isp = 1; isp <= nsptot; ++isp) {
        totalmassin(isp) = totalmassout(isp) = totalmassstored(isp) = 0.0;
        // A mobile species sums its parts over the domains, the same ones the report adds up as
        // the step's initial mass. The other species have their dissolved mass computed element by
        // element.
        if (flag(specmob, isp)) {
            massitot(isp) = massipm(isp) + misorbed(isp) + massif(isp) + misorbedf(isp) + midp(isp) +
                            mitile(isp) + mitwell(isp) + mitchan(isp) + massidual(isp) + massio(isp) +
                            misorbedo(isp) + value_of(massi_solidpm, isp) + value_of(massi_soliddual, isp);
            rt::write_fmt(ilst, "(a,i2,a,1pg20.10e3)", " Species ", isp, ":", massitot(isp));
        } else {
            compmass(isp);
        }
        sstore_sum(isp) = 0.0;
    }
    for (int isp = 1; isp <= nsptot; ++isp) openrawmassbalancefile(isp);
}

}  // namespace

std::vector<rt::Array<double>*> transportbalancestate() {
    using namespace vr_data;
    // Returns pointers to the live arrays, so writing through them changes the model's state.
    // Arrays the model lacks are left out, which makes the list's length depend on the model's
    // options; a change of order here breaks the match with a state saved earlier.
    std::vector<rt::Array<double>*> state;
    for (rt::Array<double>* a : {&massipm, &misorbed, &massif, &misorbedf, &massio, &misorbedo, &massidual,
                                 &midp, &mitchan, &mitwell, &mitile, &massi_solidpm, &massi_soliddual,
                                 &totalmassstored, &totalmassin, &totalmassout, &sstore_sum, &massitot})
        if (a->allocated()) state.push_back(a);
    return state;
}

double transportelementvolume(int e) {
    auto n = [e](int k) { return vd::in(k, e); };
    switch (vd::nln) {
        case 8: {
            double dx = 0.0, dy = 0.0, dz = 0.0;
            elemdim_kept(e, dx, dy, dz);
            return std::abs(dx * dy * dz);
        }
        case 6: {
            // Half the cross product of two base edges, seen from above. Corners (0,0), (4,0) and
            // (0,3) give 12 / 2 = 6; with edge heights 1, 2 and 3 the mean is 2 and the volume 12.
            const double area = std::abs((vd::x(n(2)) - vd::x(n(1))) * (vd::y(n(3)) - vd::y(n(1))) -
                                         (vd::x(n(3)) - vd::x(n(1))) * (vd::y(n(2)) - vd::y(n(1)))) /
                                2.0;
            return area * (dlac(n(1), n(4)) + dlac(n(2), n(5)) + dlac(n(3), n(6))) / 3.0;
        }
        case 4: {
            double a[3][3];
            // The rows are the edges from node 1 to nodes 2, 3 and 4, hence the k + 2. Three
            // perpendicular edges of length 1 give a determinant of 1 and a volume of 1/6.
            for (int k = 0; k < 3; ++k) {
                a[k][0] = vd::x(n(k + 2)) - vd::x(n(1));
                a[k][1] = vd::y(n(k + 2)) - vd::y(n(1));
                a[k][2] = vd::z(n(k + 2)) - vd::z(n(1));
            }
            const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
            // The determinant's sign depends on the order of the nodes, so the absolute value is
            // taken.
            return std::abs(det) / 6.0;
        }
        default:
            // An element of another shape then adds neither mass nor source, without a message.
            return 0.0;
    }
}

void compmass(int isp) {
    using namespace vr_data;
    // The concentrations lie in one flat array, one block of nunk values per species. For isp = 3
    // and nunk = 1000 the offset is 2000, so node 5 is entry 2005. The product is formed in 64
    // bits because it can exceed the int range in large models.
    const std::int64_t off = std::int64_t(isp - 1) * nunk;
    double mnew = 0.0, mold = 0.0;
    for (int e = 1; e <= ne; ++e) {
        const int zone = iprop(e);
        if (zone == 0) continue;
        const double v = transportelementvolume(e);
        // Porosity comes per element in the silica case or when it varies, and otherwise from the
        // element's zone. Indexing por by the wrong one of the two would pick another material's
        // value.
        const double theta = isilica != 0 ? el_por(e) : double(por_variable ? por(e) : por(zone));
        double cold_mean = 0.0, cnew_mean = 0.0;
        for (int k = 1; k <= nln; ++k) {
            cold_mean += cold(off + in(k, e));
            cnew_mean += cnew(off + in(k, e));
        }
        cold_mean /= nln;
        cnew_mean /= nln;
        // On the first step the concentrations from before the step give the initial mass. There
        // is no earlier mass to compare with, so no change is listed.
        if (first_timestep) {
            massipm(isp) += theta * v * cold_mean;
        } else {
            mnew += theta * v * cnew_mean;
            mold += theta * v * cold_mean;
        }
    }
    if (first_timestep) {
        sdmchange(isp) = 0.0;
        return;
    }
    // Both masses use the same volumes and porosities, so the difference reflects concentrations
    // alone: from 50 to 47 gives -3, which is also added to the running total.
    const double change = mnew - mold;
    sdmchange(isp) += change;
    rt::write_line(ilst, "");
    rt::write_line(ilst, "Mass change for " + rt::padded(spname(isp), 20));
    rt::write_line(ilst, std::string(30, '-'));
    static const rt::Format row("(a,t50,d12.4)");
    rt::write_fmt(ilst, row, "  Total mass in system : ", mnew);
    rt::write_fmt(ilst, row, "  Mass at previous time : ", mold);
    rt::write_fmt(ilst, row, "  Change in mass over time step : ", change);
    rt::write_fmt(ilst, row, "  Total change in mass (all steps) : ", sdmchange(isp));
    massipm(isp) = mnew;
}

// Runs the step's bookkeeping in a fixed order: initial masses come before the first balance,
// which subtracts them, and the flags for a locked species are set last, so that they act from the
// next step on.
void mass_balance_trans_all() {
    using namespace vr_data;
    // Placed ahead of the balance switch, so the Peclet files are written even when no mass
    // balance is wanted.
    if (output_peclet && first_timestep) writepecletfiles();
    if (!massbalc) return;
    if (first_timestep) initialmasses();
    // The step control takes the largest percentages over the species of this step.
    dm_change_max = dm_error_max = 0.0;
    if (!reactive_transport) {
        bool empty = true;
        for (int isp = 1; isp <= nspeciesmob; ++isp) {
            if (flag(specmob, isp)) {
                // These globals steer the assembly and may still hold the values of another
                // species or solve. They are set anew for each species because its balance
                // re-assembles the equations.
                assemble_advection_only = false;
                // The species' own direction sign, as its solve had it.
                set_sign_velo(isp);
                mass_balance_transport(isp);
            }
            // One species with mass left is enough to keep the system from counting as empty; a
            // species without any is reported by itself, to the listing and to the screen.
            if (totalmassstored(isp) > 0.0) {
                empty = false;
            } else {
                const std::string text = "No more mass stored in system for species" + rt::fmt("(i5)", isp);
                rt::write_line(ilst, text);
                rt::write_line(rt::stdout_unit, text);
            }
        }
        if (empty) {
            // With the solve check on, an empty system ends the run; otherwise the run goes on
            // after a warning.
            if (lcheck_solve_c) fatalerror("No more mass stored in the system.");
            warningmsg("No more mass stored in the system.");
        }
    } else {
        for (int isp = 1; isp <= nspeciesmob; ++isp)
            if (!flag(specmob, isp)) compmass(isp);
    }
    if (lockedtds) {
        // From here on, mass_balance_transport_terms returns early for species 1 of a density run
        // if its balance was declined, and goes on balancing it otherwise.
        lockedtdsdosolve = false;
        lockedtdsdomassbalance = !lockedtdsnomassbalance;
    }
}

}  // namespace tnw
