// The balance series of a species (summary, cumulative, overland exchange by zone and by node
// set), the step-control percentages, the storage the next balance starts from, and the
// flux-node files with the detection stop.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rt/format.h"
#include "rt/records.h"
#include "rt/units.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/transport/transport_series.h"

namespace tnw {

namespace {

namespace vd = vr_data;

using vr_data::conc;
using vr_data::value_of;

// Species, node and the balance numbers of one node line.
std::string nodeline(int isp, int n, std::initializer_list<double> values) {
    // Both formats are static, so they are built on the first call only. A value such as
    // -1.0000000000E+000 takes 18 of the 20 columns, which keeps neighbouring numbers apart
    // without a separator.
    static const rt::Format species("(i3)");
    static const rt::Format number("(es20.10e3)");
    std::string s = rt::fmt(species, isp) + " " + std::to_string(n) + " ";
    for (double v : values) s += rt::fmt(number, v);
    return s;
}

}  // namespace

void writetransportfluxnodes(int isp) {
    using namespace vr_data;
    if (outfc) {
        for (int i = 1; i <= noutfc; ++i) {
            const int n = ioutfc(i);
            const double c = conc(isp, n);
            rt::write_line(iflm, nodeline(isp, n, {sim_time, c, transbcflux(n, isp), x(n), y(n), z(n)}));
            // The flags are only raised here, never lowered, so one listed node above the
            // threshold is enough, whichever species it is.
            if (outfc_stop_on_detection && c > detection_threshold_conc) {
                outfc_stop_flag = true;
                do_output = true;
            }
        }
    }
    if (boutfc) {
        // The time and species stand in this leading record only. The records after it carry no
        // node number, so a reader has to know the order of iboutfc.
        rt::RecordWriter(iflmb).put(sim_time).put(static_cast<std::int32_t>(isp)).end();
        for (int i = 1; i <= nboutfc; ++i) {
            const int n = iboutfc(i);
            rt::RecordWriter(iflmb).put(conc(isp, n)).put(transbcflux(n, isp)).end();
        }
    }
    if (outfsg) {
        for (int i = 1; i <= noutfsg; ++i) {
            const int n = ioutfsg(i);
            // The exchange arrays are indexed by the overland node j, while the number and
            // coordinates written belong to the porous-medium node n.
            const int j = link_pm2olf(n);
            const double adv = bot_adv_trans(isp, j), disp = bot_disp_trans(isp, j),
                         a = bottom_leakage_area(j);
            rt::write_line(iflm_sg,
                           nodeline(isp, n, {sim_time, adv / a, adv, disp / a, disp, x(n), y(n), z(n)}));
        }
    }
}

void writetransportbalanceseries(int isp, const TransportBalanceTotals& b) {
    using namespace vr_data;
    // The previous mass has to be read before totalmassstored is overwritten below. Stored 200 and
    // current 190 give a change of 5 percent; with no previous mass both percentages stay 0.
    const double s = totalmassstored(isp), c = curmass;
    double change = 0.0, error = 0.0;
    if (s != 0.0) {
        change = s > 1.0e-20 ? 100.0 * std::abs(s - c) / s : 0.0;
        error = c > 1.0e-20 ? 100.0 * std::abs(b.abserr / c) : 0.0;
    }
    // The step control sees the largest over the species of the step (reset before the first).
    dm_change_max = std::max(dm_change_max, change);
    dm_error_max = std::max(dm_error_max, error);

    // The percentage keeps its sign here, unlike the step control's: abserr -2 on a mass of 400 is
    // written as -0.5 but counts there as 0.5.
    SeriesLine(sim_time, 5)
        .put(c)
        .put(b.net1)
        .put(b.net2)
        .put(b.abserr)
        .put(c == 0.0 ? 0.0 : 100.0 * b.abserr / c)
        .write(imbsum(isp));

    totalmassstored(isp) = c;
    // The scalars on the right are shared by all species, so they must still hold the values of
    // isp when this runs.
    massipm(isp) = mstorepm;
    misorbed(isp) = msorbed + msorbeddual;
    massif(isp) = mstoref;
    misorbedf(isp) = msorbedf;
    massio(isp) = mstoreo;
    misorbedo(isp) = msorbedo;
    massidual(isp) = mstoredual;
    midp(isp) = massdp;
    mitchan(isp) = mtchan;
    mitwell(isp) = mtwell;
    mitile(isp) = mtdrain;
    if (massi_solidpm.allocated() && isp <= massi_solidpm.ubound())
        massi_solidpm(isp) = value_of(mass_solidpm, isp);
    if (massi_soliddual.allocated() && isp <= massi_soliddual.ubound())
        massi_soliddual(isp) = value_of(mass_soliddual, isp);

    // The totals grow by rate times delta, and the outflow is added with its sign: in 10, out -4
    // and stored 6 leave a residue of 10 - 6 - 4 = 0.
    totalmassin(isp) += delta * b.in;
    totalmassout(isp) += delta * b.out;
    SeriesLine(sim_time, 4)
        .put(totalmassin(isp))
        .put(totalmassout(isp))
        .put(c)
        .put(totalmassin(isp) - c + totalmassout(isp))
        .write(imbc(isp));

    if (exchange_for_olf_zones) {
        // The clamp keeps a negative zone count from turning into a huge unsigned size.
        SeriesLine zones(sim_time, std::size_t(std::max(nzones_oprop, 0)));
        for (int z = 1; z <= nzones_oprop; ++z) zones.put(exchange_mass_olfz(isp, z));
        zones.write(iexolfmass(isp));
    }
    for (int k = 1; k <= excholfnodessize; ++k) {
        const auto& set = excholfnodes(k);
        double p = 0.0, m = 0.0;
        // Indexed by the set's node values, as the fluid exchange of the same sets is.
        for (int i = 1; i <= set.nnodes; ++i) {
            const int j = set.nodes(i);
            const double v = bot_adv_trans(isp, j) + bot_disp_trans(isp, j);
            (v > 0.0 ? p : m) += v;
        }
        // Signs are reversed for output: exchanges of 3 and -5 give p = 3 and m = -5, written as
        // 5, -3 and the net 2.
        SeriesLine(sim_time, 3).put(-m).put(-p).put(-(p + m)).write(iexolfmassnodes(k, isp));
    }
}

}  // namespace tnw
