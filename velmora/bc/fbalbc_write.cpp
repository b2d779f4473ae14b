// Boundary flux balance after a converged flow step: the balance routine of every active flow
// condition, the listing's fluid-exchange table, the condition columns of the water-balance row
// and the boundary-link rows.
#include "velmora/bc/fbalbc_write.h"

#include <algorithm>
#include <cmath>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/fluxnodaloutlet.h"
#include "velmora/bc/irrigation.h"
#include "velmora/bc/potentialet.h"
#include "velmora/bc/reservoirbc.h"
#include "velmora/bc/riverdrain.h"
#include "velmora/bc/seepage.h"
#include "velmora/bc/setbc.h"
#include "velmora/bc/snowmelt.h"
#include "velmora/bc/surfaceoutflow.h"
#include "velmora/bc/tunnel.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
using namespace bc_data;

namespace {

// Single-precision guard below which a link-row net flux is written as 0.
constexpr double tiny_net = static_cast<double>(1.0e-20f);
constexpr const char* wb_format = "(*(ES20.10e3))";

// The domain number is one-based, so 4 picks labels[3], "overland media". A number outside 1 to 7
// gives an empty label instead of reading past the table.
std::string domain_label(int domain) {
    static const char* const labels[] = {"porous media",  "fracture media", "dual media", "overland media",
                                         "channel media", "wells media",    "tile media"};
    if (domain >= 1 && domain <= 7) return labels[domain - 1];
    return "";
}

void line3(const std::string& text, double a, double b, double c, const std::string& label) {
    rt::write_line(vd::ilst, rt::fmt(vd::fmt3, text, a, b, c, label));
}

// For conditions listed by a single rate: callers usually pass the same number twice, as the rate
// and as the net value.
void line1(const std::string& text, double a, double b, const std::string& label) {
    rt::write_line(vd::ilst, rt::fmt(vd::fmt_out_only, text, a, b, label));
}

// Decides whether an outlet takes two columns. Values and column names both ask this function,
// which keeps the header and the rows in step.
bool buffered_outlet(int ibc) {
    return bc_type(ibc) == bct::fluxnodaloutlet && bc_parameters(2, ibc) > 0.0;
}

// Calls the balance routine of condition ibc and writes its listing line(s); r receives the rate of
// change of a buffered outlet's storage.
void balance_one(int ibc, int panel, double& inflow, double& outflow, double& r) {
    const std::string name = rt::padded(bc_name(ibc), 40);
    const std::string trimmed = rt::rtrim(bc_name(ibc));
    const std::string label = domain_label(bc_domain(ibc));
    // Held-head types are finished here and return, so they do not reach the default branch, which
    // stops the run.
    if (heldhead(bc_type(ibc))) {
        fbalbc_head(ibc, inflow, outflow);
        line3(name, inflow, outflow, inflow + outflow, label);
        return;
    }
    switch (bc_type(ibc)) {
        case bct::seepage:
            fbalbc_seepage(ibc, outflow);
            line1(name, outflow, outflow, label);
            break;
        case bct::seepagenode:
            fbalbc_seepagenode(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::flux:
        case bct::rain:
            fbalbc_flux(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::freedrainage:
            fbalbc_freedrainage(ibc, outflow);
            line1(name, outflow, outflow, label);
            break;
        case bct::simpleriver:
            fbalbc_simpleriver(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::simpledrain:
            fbalbc_simpledrain(ibc, panel, outflow);
            line1(name, outflow, outflow, label);
            break;
        case bct::fluidtransfer:
            fbalbc_fluidtransfer(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::criticaldepth:
            fbalbc_criticaldepth(ibc, outflow);
            line1(name, outflow, outflow, label);
            break;
        case bct::zerodepthgradient:
            fbalbc_zerodepthgradient(ibc, outflow);
            line1(name, outflow, outflow, label);
            break;
        case bct::criticaldepthchan:
            fbalbc_criticaldepthchan(ibc, panel, outflow);
            line1(name, outflow, outflow, label);
            break;
        case bct::snowmelt:
            fbalbc_snowmelt(ibc, panel, inflow, outflow);
            line1(name, inflow, inflow, label);
            break;
        case bct::rainsnowmelt:
            fbalbc_rainsnowmelt(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::fluxnodal:
            fbalbc_fluxnodal(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::fluxnodalpressure:
            fbalbc_fluxnodalpressure(ibc, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::fluxnodaloutlet: {
            fbalbc_fluxnodaloutlet(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            if (bc_parameters(2, ibc) > 0.0) {
                // Change of the stored volume over the step: from 100 to 130 with delta = 10 gives
                // r = 3.
                r = (vd::fnoreservoir(ibc, 2) - vd::fnoreservoir(ibc, 1)) / vd::delta;
                // The rate is split by sign to fit the columns: r = 3 prints 3, 0, 3 and r = -3
                // prints 0, -3, -3.
                line3(trimmed + " reservoir", std::max(r, 0.0), std::min(r, 0.0), r, label);
            }
            if (vd::gomassbalancebdlinks) {
                double n = inflow + outflow;
                if (std::abs(n) < tiny_net) n = 0.0;
                rt::write_line(vd::ibdbal(vd::ibdindx(ibc)),
                               rt::fmt("(ES23.15e3)", vd::sim_time) + rt::fmt("(ES20.10e3)", n));
            }
            break;
        }
        case bct::reservoir:
            fbalbc_reservoir(ibc, panel, inflow, outflow);
            // The balance routine is still called, but its rates are cleared afterwards, so a
            // reservoir adds nothing to the totals and its line and column show 0.
            inflow = 0.0;
            outflow = 0.0;
            line3(name, 0.0, 0.0, 0.0, label);
            break;
        case bct::reservoirspillway:
            fbalbc_reservoirspillway(ibc, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::tunnel:
            fbalbc_tunnel(ibc, panel, outflow);
            line1(name, outflow, outflow, label);
            break;
        case bct::irrigation:
            fbalbc_irrigationondemand(ibc, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::makeupwater:
            fbalbc_makeupwater(ibc, panel, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::fluxtnw:
            fbalbc_fluxtnw(ibc, inflow, outflow);
            line3(name, inflow, outflow, inflow + outflow, label);
            break;
        case bct::potentialet: {
            // The routine's own sum is discarded. inflow and outflow stay 0 for this type, and
            // fbalbc_write takes the rates from qbc_total_aet and qbc_total_pet.
            double unused = 0.0;
            fbalbc_potentialet(ibc, panel, unused);
            // Actual evapotranspiration is negated to read as an outflow. The potential value on
            // the next line is only a demand, so its net is 0.
            line1(trimmed + "_AET", -vd::qbc_total_aet(ibc), -vd::qbc_total_aet(ibc), label);
            line1(trimmed + "_PET", vd::qbc_total_pet(ibc), 0.0, label);
            break;
        }
        default:
            fatalerror("Fluid balance: boundary condition " + bcwithtype(ibc) + " has no balance line.");
    }
}

void clear_et_arrays() {
    // Arrays that were not allocated in this run are passed over, since filling them would be an
    // error.
    for (rt::Array<double>* a : {&vd::stor_int_olfnodes, &vd::canopy_evap, &vd::surf_evap, &vd::pm_evap,
                                 &vd::pm_trans, &vd::tot_et, &vd::pm_trans_3d, &vd::pm_evap_3d})
        if (a->allocated()) a->fill(0.0);
}

}  // namespace

// Works in two passes: the first finds the active panel of each flow condition, the second calls
// balance_one, adds to the totals and writes the columns. The listing lines come out in condition
// order, followed by the total line.
void fbalbc_write(double& total_in, double& total_out, filebuffermod::FileBuffer& buffer) {
    total_in = 0.0;
    total_out = 0.0;
    // The PET balances add into these; clearing them once here keeps every PET condition's share.
    if (vd::existbc_potentialet) clear_et_arrays();
    // Sized nbc + 1 so that the one-based condition number is the index; entry 0 is unused. A
    // panel of 0 means that the condition does not act now.
    std::vector<int> panels(static_cast<std::size_t>(std::max(nbc, 0)) + 1, 0);
    std::vector<char> acting(panels.size(), 0);
    for (int ibc = 1; ibc <= nbc; ++ibc) {
        if (bc_equation(ibc) != 1) continue;
        panels[ibc] = activebcpanel(ibc);
        acting[ibc] = panels[ibc] != 0;
    }
    // Needs the finished acting array, so the first pass cannot be merged with the loop below. As
    // a local object it lives until the total line is written.
    const held_head_listing listing(acting);
    for (int ibc = 1; ibc <= nbc; ++ibc) {
        double inflow = 0.0, outflow = 0.0, r = 0.0;
        if (bc_equation(ibc) != 1) continue;
        const int panel = panels[ibc];
        const bool active = panel != 0;
        // A condition that does not act keeps its zeros but still writes its columns below, so
        // every row has the same layout.
        if (active) balance_one(ibc, panel, inflow, outflow, r);
        // The limit applies to the columns only: with max_bc_output = 3, condition 4 has no column
        // but still counts in the totals.
        const bool out = ibc <= vd::max_bc_output;
        if (bc_type(ibc) == bct::potentialet) {
            // A condition that does not act this step contributes nothing.
            const double aet = active ? -vd::qbc_total_aet(ibc) : 0.0;
            const double pet = active ? vd::qbc_total_pet(ibc) : 0.0;
            // Only the actual rate enters the totals; the potential rate is written for
            // comparison.
            total_out += aet;
            if (out) {
                buffer.writereal8(aet, wb_format);
                buffer.writereal8(pet, wb_format);
            }
        } else if (buffered_outlet(ibc)) {
            // The storage change counts as a flow of its own. With inflow 0, outflow -5 and r = 2,
            // total_in gains 2, total_out gains -5, and the columns hold -5 and 2.
            total_in += inflow + std::max(r, 0.0);
            total_out += outflow + std::min(r, 0.0);
            if (out) {
                buffer.writereal8(inflow + outflow, wb_format);
                buffer.writereal8(r, wb_format);
            }
        } else {
            total_in += inflow;
            total_out += outflow;
            if (out) buffer.writereal8(inflow + outflow, wb_format);
        }
    }
    // total_out is already negative, so the net is a sum: 8 in and -5 out give 3.
    line3("TOTAL:[NET1(+),NET1(-),NET1]", total_in, total_out, total_in + total_out, "");
}

// Repeats the skips and the column choices of fbalbc_write. A change to the columns in one must be
// made in the other, or names and values shift against each other.
std::vector<std::string> fbalbc_column_names() {
    std::vector<std::string> names;
    // The limit is on the condition number, not on the count of flow conditions. With a limit of 3
    // and condition 2 not a flow condition, only 1 and 3 get names.
    const int n = std::min(nbc, vd::max_bc_output);
    for (int ibc = 1; ibc <= n; ++ibc) {
        if (bc_equation(ibc) != 1) continue;
        const std::string trimmed = rt::rtrim(bc_name(ibc));
        if (bc_type(ibc) == bct::potentialet) {
            names.push_back(trimmed + "_AET");
            names.push_back(trimmed + "_PET");
        } else if (buffered_outlet(ibc)) {
            names.push_back(trimmed);
            names.push_back(trimmed + " reservoir");
        } else {
            names.push_back(trimmed);
        }
    }
    return names;
}

}  // namespace tnw
