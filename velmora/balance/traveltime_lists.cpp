// The last stage of the travel-time bookkeeping of a balance: the in/out node lists compacted to
// the step's recordings and, on demand, the zero-age nodes turned into one first-type transport
// zone of the age species, reported in the listing file.
#include "velmora/balance/traveltime_lists.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Zone appended for the zero-age nodes by the last call (0: none).
int zero_age_zone = 0;

// Copies the nonzero entries of the per-unknown arrays, in unknown order, into temporaries of
// length nbinoutn and then rebuilds both arrays at that length. With nbinoutn = 2 and node entries
// 0, 5, 0, 7 the result is 5, 7. From here on the index is a list position, no longer an unknown
// number. If fewer entries are found than nbinoutn, the tail stays zero; if more, the loop stops
// at nbinoutn.
void compact_inout_lists() {
    const int m = std::max(vd::nbinoutn, 0);
    std::vector<int> nodes(static_cast<std::size_t>(m), 0);
    std::vector<double> flows(static_cast<std::size_t>(m), 0.0);
    // An unallocated array gives a bound of 0, so nothing is read and the new lists hold zeros.
    const int top = vd::inout_nodes.allocated() ? std::min<int>(vd::nunk, vd::inout_nodes.size()) : 0;
    std::size_t k = 0;
    for (int u = 1; u <= top && k < nodes.size(); ++u) {
        if (vd::inout_nodes(u) == 0) continue;
        nodes[k] = vd::inout_nodes(u);
        flows[k] = vd::inout_flow(u);
        ++k;
    }
    vd::inout_nodes.deallocate();
    vd::inout_flow.deallocate();
    // The second allocation is tried only if the first succeeded, so st still carries the first
    // failure when check_alloc sees it.
    int st = vd::inout_nodes.allocate(m);
    if (st == 0) st = vd::inout_flow.allocate(m);
    check_alloc(st, "inout_nodes,inout_flow");
    for (int i = 1; i <= m; ++i) {
        vd::inout_nodes(i) = nodes[static_cast<std::size_t>(i - 1)];
        vd::inout_flow(i) = flows[static_cast<std::size_t>(i - 1)];
    }
}

// First-type transport zones of the other species: their node lists without the age species'
// positions and their panels.
struct KeptZones {
    int zones = 0;
    int panels = 0;
    std::vector<int> count;
    // Per zone, positions in the species-by-species concentration vector, (species - 1) * nunk +
    // unknown, not bare unknown numbers.
    std::vector<std::vector<int>> positions;
    std::vector<int> npanel;
    std::vector<std::uint8_t> init;
    // (zone, panel, species) values of the three panel tables.
    std::vector<double> ton, toff, conc;
};

// Takes a copy of the zone tables before zero_age_zones deallocates them. first_age and last_age
// bound the positions of the age species: with nunk = 100 and age_isp = 2 they are 101 and 200,
// and a listed position in that range is dropped. Without zones, or with nbc1 unallocated, the
// result is empty with zero panels.
KeptZones keep_other_zones(int first_age, int last_age) {
    KeptZones k;
    int zones = vd::nbc1_zones;
    // The zone appended by the previous call is the last one, so lowering the count drops it.
    // Otherwise repeated calls would pile up one zero-age zone after another.
    if (zero_age_zone > 0 && zero_age_zone == zones) --zones;
    if (zones < 1 || !vd::nbc1.allocated()) return k;
    const int S = vd::nspeciesmob;
    k.zones = zones;
    k.panels = vd::max_nbc1_conc;
    k.positions.resize(static_cast<std::size_t>(zones));
    // The node lists of the zones lie end to end in node_bc1, so this index runs on across zones
    // and is not reset.
    int at = 1;
    for (int z = 1; z <= zones; ++z) {
        for (int j = 0; j < vd::nbc1(z); ++j, ++at) {
            const int p = vd::node_bc1(at);
            if (p < first_age || p > last_age) k.positions[static_cast<std::size_t>(z - 1)].push_back(p);
        }
        k.npanel.push_back(vd::nbc1_conc(z));
        k.init.push_back(vd::nbc1_init.allocated() ? vd::nbc1_init(z) : 0);
        for (int p = 1; p <= k.panels; ++p)
            for (int s = 1; s <= S; ++s) {
                // Age values of the kept zones are stored as zero, since the positions they
                // applied to have been removed from the lists.
                const bool age = s == vd::age_isp;
                k.ton.push_back(age ? 0.0 : vd::ton_bc1(z, p, s));
                k.toff.push_back(age ? 0.0 : vd::toff_bc1(z, p, s));
                k.conc.push_back(age ? 0.0 : vd::conc_bc1(z, p, s));
            }
    }
    return k;
}

void node_line(int i) {
    rt::write_line(vd::ilst,
                   " " + std::to_string(i) + " " + rt::fmt("(3(1x,e18.11))", vd::x(i), vd::y(i), vd::z(i)));
}

// The summary lists the zero-age unknowns (flag per unknown), by porous-medium node.
void report_zero_age_nodes(int count, const std::vector<char>& zero) {
    // The range test lets a link value outside 1..nunk count as not zero-age instead of indexing
    // past the flags.
    auto is_zero = [&](int u) { return u >= 1 && u <= vd::nunk && zero[static_cast<std::size_t>(u)] != 0; };
    const int ilst = vd::ilst;
    rt::write_line(ilst, "");
    rt::write_line(ilst, std::string(32, '-'));
    rt::write_line(ilst, "SUMMARY OF INPUT ZERO AGE ZONES");
    rt::write_line(ilst, std::string(32, '-'));
    rt::write_line(ilst, "Number of zero age nodes------------  " + std::to_string(count));
    rt::write_line(ilst, "   Node  X                  Y                  Z");
    rt::write_line(ilst, " Porous medium");
    for (int i = 1; i <= vd::nn; ++i)
        if (is_zero(i)) node_line(i);
    // Walks the porous-medium nodes and tests the unknown linked to each, so a partner is printed
    // with the number and coordinates of its porous-medium node.
    auto partners = [&](const char* title, const rt::Array<int>& link) {
        rt::write_line(ilst, title);
        for (int i = 1; i <= vd::nn; ++i)
            if (link(i) != 0 && is_zero(link(i))) node_line(i);
    };
    if (vd::overland_flow && vd::olf_scheme == 1) partners(" Overland", vd::link_pm2olf);
    if (vd::fractures && vd::frac_scheme == 1) partners(" Fractures", vd::link_pm2frac);
    if (vd::dual_continuum) partners(" Dual continuum", vd::link_pm2d);
    rt::write_line(ilst, "");
}

// The zero-age nodes (markers -1000 and -2000 in the age species' old concentrations) become one
// first-type zone of the age species. The zones of the other species are kept.
void zero_age_zones() {
    // Runs in a fixed order: collect the marked unknowns, copy the other zones, free and
    // reallocate the tables, write the kept zones back, then append the age zone. The copy has to
    // precede the deallocation, and the markers have to be collected before they are overwritten
    // near the end.
    const int nunk = vd::nunk;
    const int S = vd::nspeciesmob;
    const int base = (vd::age_isp - 1) * nunk;
    std::vector<int> zero_age;
    for (int u = 1; u <= nunk; ++u) {
        const double c = vd::cold(base + u);
        // Exact comparison is intended here: the markers are set constants, not computed
        // concentrations.
        if (c == -1000.0 || c == -2000.0) zero_age.push_back(u);
    }
    const KeptZones kept = keep_other_zones(base + 1, base + nunk);

    const int zones = kept.zones + 1;
    // At least one panel is needed even when no zone was kept, because the new zone writes its
    // values to panel 1.
    const int panels = std::max(kept.panels, 1);
    int total = static_cast<int>(zero_age.size());
    for (const auto& p : kept.positions) total += static_cast<int>(p.size());

    vd::nbc1.deallocate();
    vd::node_bc1.deallocate();
    vd::nbc1_conc.deallocate();
    vd::conc_bc1.deallocate();
    vd::current_bc1_conc.deallocate();
    vd::zone_bc1_active.deallocate();
    vd::toff_bc1.deallocate();
    vd::ton_bc1.deallocate();
    vd::nbc1_init.deallocate();
    vd::nbc1_zones = zones;
    vd::max_nbc1_conc = panels;
    vd::nbc1tot = total;
    vd::max_sum_nbc1 = total;
    // Each allocation depends on the success of those before it, so one check at the end reports
    // the first failure.
    int st = vd::nbc1.allocate(zones);
    if (st == 0) st = vd::node_bc1.allocate(total);
    if (st == 0) st = vd::nbc1_conc.allocate(zones);
    if (st == 0) st = vd::conc_bc1.allocate(zones, panels, S);
    if (st == 0) st = vd::current_bc1_conc.allocate(zones, S);
    if (st == 0) st = vd::zone_bc1_active.allocate(zones);
    if (st == 0) st = vd::toff_bc1.allocate(zones, panels, S);
    if (st == 0) st = vd::ton_bc1.allocate(zones, panels, S);
    if (st == 0) st = vd::nbc1_init.allocate(zones);
    check_alloc(st, "First-type transport arrays");

    // Unknowns still held by another species' zone keep their flag.
    for (int u = 1; u <= nunk; ++u) vd::icc(u) = 0;
    int at = 1;
    // Runs through the flat panel values in the order keep_other_zones pushed them: zone, then
    // panel, then species. Changing the nesting in one place requires the same change in the
    // other.
    std::size_t v = 0;
    for (int z = 1; z <= kept.zones; ++z) {
        const auto& list = kept.positions[static_cast<std::size_t>(z - 1)];
        vd::nbc1(z) = static_cast<int>(list.size());
        vd::nbc1_conc(z) = kept.npanel[static_cast<std::size_t>(z - 1)];
        vd::nbc1_init(z) = kept.init[static_cast<std::size_t>(z - 1)];
        for (int p : list) {
            vd::node_bc1(at++) = p;
            // Turns a species position back into its unknown: with nunk = 100, position 250 gives
            // unknown 50.
            vd::icc((p - 1) % nunk + 1) = 1;
        }
        for (int p = 1; p <= kept.panels; ++p)
            for (int s = 1; s <= S; ++s, ++v) {
                vd::ton_bc1(z, p, s) = kept.ton[v];
                vd::toff_bc1(z, p, s) = kept.toff[v];
                vd::conc_bc1(z, p, s) = kept.conc[v];
            }
    }
    // The age zone goes last, which is what lets the next call recognise and drop it.
    const int z = zones;
    vd::nbc1(z) = static_cast<int>(zero_age.size());
    vd::nbc1_conc(z) = 1;
    // The zone holds until twice the last output time; without output times, for the whole run.
    vd::toff_bc1(z, 1, vd::age_isp) =
        vd::nts_out > 0 ? 2.0 * vd::output_time(vd::nts_out) : std::numeric_limits<double>::max();
    vd::conc_bc1(z, 1, vd::age_isp) = vd::mean_age ? 0.0 : 1.0;
    for (int u : zero_age) {
        // Replaces the marker by a real concentration: -1000 becomes 0 and -2000 becomes 1. A
        // later scan finds these unknowns again only if they have been marked anew.
        vd::cold(base + u) = vd::cold(base + u) == -1000.0 ? 0.0 : 1.0;
        vd::icc(u) = 1;
        vd::node_bc1(at++) = base + u;
    }
    zero_age_zone = z;

    const int count = static_cast<int>(zero_age.size());
    // The listing is skipped only in a transient run whose count equals the previous one. A steady
    // run reports on every call.
    if (!(!vd::steady_state && count == vd::nzero_mage_old)) {
        // One extra entry lets the unknown number, which starts at 1, index the flags directly.
        std::vector<char> zero(static_cast<std::size_t>(nunk) + 1, 0);
        for (int u : zero_age) zero[static_cast<std::size_t>(u)] = 1;
        report_zero_age_nodes(count, zero);
    }
    vd::nzero_mage_old = count;
}

}  // namespace

// Does nothing once age_init is set. A mean-age run, or a steady run with a travel-time density or
// distribution, finishes after one call. In other cases the flag stays clear and the next balance
// runs the stage again, so zero_age_zones must cope with its own earlier zone.
void traveltime_lists_after_balance() {
    if (vd::age_init) return;
    if (vd::travel_time) compact_inout_lists();
    if ((vd::mean_age || vd::travel_time_cdf) && vd::find_zero_age_zones) zero_age_zones();
    if (vd::mean_age || (vd::steady_state && (vd::travel_time_pdf || vd::travel_time_cdf)))
        vd::age_init = true;
}

}  // namespace tnw
