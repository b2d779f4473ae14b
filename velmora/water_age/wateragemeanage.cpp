// Mean-age plot files of the node selections: per interface domain the storage-weighted mean age
// of the selected nodes' partners and its spread, one line after every water-age update.
#include <cmath>
#include <string>

#include "rt/format.h"
#include "rt/text.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::trackwaterageoutputmod {

namespace {
namespace vd = vr_data;
namespace ifm = interface_flow_model_mod;

constexpr double missing = -9999.0;

// Per-domain working sums of computemeanage, sized once to the domain count.
rt::Array<int> count;
rt::Array<double> weight;

// Reallocates only when the domain count has changed. It sets no values; computemeanage fills both
// arrays on each call.
void sized(rt::Array<double>& a, int n, const char* label) {
    if (a.allocated() && a.size() == n) return;
    subreaders::AllocGroup g;
    g(a, n);
    check_alloc(g.status, label);
}

}  // namespace

// The columns are time, the means of all domains, then the spreads of all domains, 7 columns for 3
// domains. writemeanageoutputfiles writes its values in this order, so the two must change
// together.
void openmeanageoutputfiles() {
    const int nd = ifm::model.numdomains;
    for (int k = 1; k <= wateragemeannum; ++k) {
        const std::string id = rt::rtrim(wateragemeanid(k));
        int unit = 0;
        openfilesmod::openplotblock(unit, openfilesmod::prefixname() + "o.water_mean_age." + id + ".dat",
                                    std::nullopt, outfiletrackermod::plot_data_point);
        wateragemeanunits(k) = unit;
        plotmod::plotaddvar("Time", "T");
        for (int d = 1; d <= nd; ++d)
            plotmod::plotaddvar(stringhelpersmod::totitlecasecopy(ifm::model.domainname(d)) + " Mean Age",
                                "T");
        for (int d = 1; d <= nd; ++d)
            plotmod::plotaddvar(stringhelpersmod::totitlecasecopy(ifm::model.domainname(d)) + " Stdev", "T");
        openfilesmod::writeplotheader(unit, "Title=", "Mean age for node selection: " + id,
                                      "Zone T=", "Node selection " + id);
    }
}

// One pass with running weighted updates, so no ages are stored. Storages 1 and 3 with ages 10 and
// 20 give mean 10 and sum 0, then v = 30, mean 10 + 30/4 = 17.5 and sum 30 * 2.5 = 75; the spread
// is sqrt(75 / (4 * 1/2)), about 6.12. Both arrays must already have one entry per domain.
void computemeanage(int k, rt::Array<double>& mean, rt::Array<double>& stdev) {
    const int nd = ifm::model.numdomains;
    if (count.size() != nd) {
        subreaders::AllocGroup g;
        g(count, nd)(weight, nd);
        check_alloc(g.status, "Water age mean age work arrays");
    }
    count.fill(0);
    weight.fill(0.0);
    mean.fill(0.0);
    stdev.fill(0.0);  // the running sum of weighted squared deviations until the end
    const bitarraymod::ConstBitWords chosen{wateragemeanchosen.column(k), wateragemeanchosen.size(1)};
    for (int n = 1; n <= vd::nn; ++n) {
        if (!bitarraymod::bitarraytest(chosen, n)) continue;
        for (int d = 1; d <= nd; ++d) {
            int u = 0;
            pm_node_to_nunk(ifm::model.loctnwdomainmap(d), n, u);
            if (u == 0) continue;
            // Counted before the storage test, so a partner without storage still enters the
            // (count - 1) / count factor below although it adds no weight.
            ++count(d);
            const double s = ifm::model.domains(d).getstoragenew(u);
            // Keeps the division by weight(d) below away from zero; the negated form also skips a
            // NaN storage.
            if (!(s > 0.0)) continue;
            const double a = trackwateragemod::agenew(u);
            weight(d) += s;
            // v takes the deviation from the old mean and the sum below multiplies it by the
            // deviation from the new one, so the mean has to be updated between the two.
            const double v = s * (a - mean(d));
            mean(d) += v / weight(d);
            stdev(d) += v * (a - mean(d));
        }
    }
    for (int d = 1; d <= nd; ++d) {
        // Selected partners that all lack storage also end here, since a mean without weight is
        // undefined.
        if (weight(d) == 0.0 || count(d) == 0) {
            mean(d) = stdev(d) = missing;
        } else if (count(d) == 1) {
            // With a single partner the factor (count - 1) / count is 0 and the spread would be
            // 0/0; the mean stays valid.
            stdev(d) = missing;
        } else {
            stdev(d) = std::sqrt(stdev(d) / (weight(d) * (count(d) - 1) / count(d)));
        }
    }
}

void writemeanageoutputfiles() {
    if (wateragemeannum < 1) return;
    const int nd = ifm::model.numdomains;
    static rt::Array<double> mean, stdev;
    sized(mean, nd, "Water age mean age arrays");
    sized(stdev, nd, "Water age mean age arrays");
    // One time value, then 14 reals: a mean and a spread for each of up to seven domains.
    static const rt::Format line("(es23.15e3,14es20.10e3)");
    for (int k = 1; k <= wateragemeannum; ++k) {
        computemeanage(k, mean, stdev);
        openfilesmod::writeline(wateragemeanunits(k), rt::fmt(line, vd::sim_time, mean, stdev));
    }
}

}  // namespace tnw::trackwaterageoutputmod
