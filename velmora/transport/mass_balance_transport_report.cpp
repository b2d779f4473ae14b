// The report half of a species' balance: the result series before the table, the listing table
// with its raw line, the step's storage and error, and the switch to scientific notation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/transport_series.h"

namespace tnw {

namespace {

namespace vd = vr_data;
namespace bd = bc_data;

const std::string hyphens99(99, '-');

using vr_data::flag;
using vr_data::value_of;

// Run-time formats are parsed once per text.
const rt::Format& parsed(const std::string& text) {
    // The cache lives as long as the program. References into a std::map stay valid when entries
    // are added, so a returned format can be kept while others are parsed.
    static std::map<std::string, rt::Format> cache;
    auto it = cache.find(text);
    if (it == cache.end()) it = cache.emplace(text, rt::Format(text)).first;
    return it->second;
}

void line(std::string_view text) {
    rt::write_line(vd::ilst, text);
}

// The rows of one call: written to the listing and the raw line only when the table is on; the
// IN and OUT totals are summed either way.
struct Table {
    // Switches output alone. Every caller adds to in and out itself, so the net rates and the
    // series are right even in a step whose table is not printed.
    bool on;
    SeriesLine raw;
    double in = 0.0, out = 0.0;

    Table(bool write, std::size_t columns) : on(write), raw(vd::sim_time, columns) {}

    template <class... A>
    void row(const std::string& format, std::string_view label, A... v) {
        if (on) rt::write_fmt(vd::ilst, parsed(format), label, v...);
    }
    void text(std::string_view s) {
        if (on) line(s);
    }
    template <class... A>
    void rawvalues(A... v) {
        // The values are put one after the other from left to right, so the order of the arguments
        // is the column order of the raw line.
        if (on) (raw.put(v), ...);
    }
};

std::string boundaryname(int ibc) {
    // An index outside the records gives 40 blanks, which keeps the columns in line and covers the
    // 0 that linkedboundary returns.
    return rt::padded(ibc >= 1 && ibc <= bd::nbc ? bd::bc_name(ibc) : "", 40);
}

// The outlet boundary a "Flux nodal from outlet" boundary draws from: its second parameter.
int linkedboundary(int ibc) {
    // The parameter is stored as a double. Converting a NaN or a value beyond the int range is
    // undefined, so such values give 0, which boundaryname shows as blanks; 3.0 gives 3.
    const double p = bd::bc_parameters(2, ibc);
    return std::isfinite(p) && std::abs(p) < 2.0e9 ? static_cast<int>(p) : 0;
}

void switchtoscientific() {
    // Marks the switch as done: the report makes it only while this is 1. The formats are globals
    // shared by every species, so all later tables use the new ones.
    vd::mass_balance_format = 2;
    // The trailing a20 stays: the fluid balance passes a label after its numbers.
    vd::fmt3_sublist = "(t6,a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
    vd::fmt3 = "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
    vd::fmt2 = "(a,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
    vd::fmt1 = "(a,t80,1pe20.10e3,a20)";
}

}  // namespace

void writetransportresultseries(int isp) {
    writecsvfluxoutputtrans(isp);
    for (int k = 1; k <= nodalmassstoragemod::nodalmsobscount; ++k)
        nodalmassstoragemod::nodalms(k).writeoutputfile(isp, vd::sim_time);
    if (vd::dofvolconcthresh) writefluidvolconcthresh(isp);
    if (vd::reporttopsoilavgconc) writetopsoilavgconc(isp);
    writetransportfluxnodes(isp);
}

// Prints the table while summing it, then compares the net exchange with the change in storage.
// Storage, totals and series are worked out even without a table. It must follow
// mass_balance_transport_terms for the same species, whose sums it reads from globals and partly
// changes.
TransportBalanceTotals writetransportbalance(int isp, const TransportBalanceTerms& t) {
    using namespace vr_data;
    const bool heat = flag(is_temperature, isp);
    // The columns grow with the number of boundaries, since some groups write a value or two for
    // each: 10 boundaries give 104. A negative count is raised to 0 first, because as an unsigned
    // number it would become huge.
    Table tb(kpmasbc != 0, 64 + 4 * std::size_t(std::max(bd::nbc, 0)));
    const std::string& f3 = fmt3;
    const std::string& f2 = fmt2;

    if (tb.on) {
        line("");
        line(hyphens99);
        line(std::string(heat ? "ENERGY BALANCE SPECIES" : "MASS BALANCE SPECIES") + rt::fmt("(i3)", isp) +
             " - " + rt::padded(rt::rtrim(spname(isp)).substr(0, 30), 30));
        line(hyphens99);
        rt::write_list(ilst, "(Time =", sim_time, " Time-step =", delta, ")");
        line(rt::fmt("(a,t39,a,t64,a,t89,a)",
                     heat ? "RATE OF ENERGY (JOULE) EXCHANGE" : "RATE OF MASS EXCHANGE", "IN", "OUT",
                     "TOTAL"));
    }

    // A row of an IN and an OUT rate: listed as IN, |OUT|.
    auto inout = [&](const char* label, double in, double out) {
        // The listing shows sizes, while the raw line and the totals keep the sign, so that IN and
        // OUT can simply be added.
        tb.row(f3, label, in, std::abs(out));
        tb.rawvalues(in, out);
        tb.in += in;
        tb.out += out;
    };
    // A row of an OUT rate alone, listed after a 0 in the IN column; the raw line takes the 0 too
    // when rawzero.
    auto outonly = [&](const char* label, double out, bool rawzero) {
        // Although the listing always shows the 0, not every raw layout has a column for it, hence
        // the switch.
        tb.row(f3, label, 0.0, std::abs(out));
        if (rawzero) tb.rawvalues(0.0);
        tb.rawvalues(out);
        tb.out += out;
    };
    auto inonly = [&](const char* label, double in) {
        tb.row(f3, label, in);
        tb.rawvalues(in);
        tb.in += in;
    };
    // The lines of the boundaries of one group under its row, in record order, with 0 before each
    // value in the raw line when rawzero.
    auto perboundary = [&](int type, const rt::Array<double>& values, bool rawzero) {
        for (int ibc = 1; ibc <= bd::nbc; ++ibc) {
            // These lines split up a group total that has already been added to OUT, so they add
            // nothing to the totals themselves.
            if (bd::balancegroup(bd::bc_type(ibc)) != type) continue;
            const double v = values(ibc);
            tb.row(fmt3_sublist, boundaryname(ibc), 0.0, std::abs(v));
            if (rawzero) tb.rawvalues(0.0);
            tb.rawvalues(v);
        }
    };

    // The order of the blocks from here on fixes the raw line's columns, and a block that is off
    // takes none. Moving or adding one shifts every value behind it for whoever reads the file.
    if (existbc_head) inout("   Fixed head nodes", t.m_fixedhead_in, t.m_fixedhead_out);
    if (existbc_flux) outonly("   Fixed fluid flux nodes", t.m_flux_out, true);
    if (existbc_fluxnodal) outonly("   Flux Nodal Boundaries", t.m_fluxnodal_out, true);
    if (existbc_fluxnodalpressure)
        outonly("   Flux Nodal Pressure Boundaries", t.m_fluxnodalpressure_out, true);
    if (existbc_fluxnodaloutlet) outonly("   Flux Nodal Outlet Boundaries", t.m_fluxnodaloutlet_out, true);
    if (existbc_fluxtnw) outonly("   Flux TNW Boundaries", t.m_fluxtnw_out, true);
    if (existbc_fluidtransfer) outonly("   Fluid Transfer Boundaries", t.m_fluidtransfer_out, true);
    if (existbc_potentialet) outonly("   Potential ET nodes", t.m_potentialet_out, true);
    if (nbc1tot > 0) inout("   Fixed concentration nodes", t.m_fixedconc_in, t.m_fixedconc_out);
    if (nbc2tot > 0) inonly("   Mass injection nodes", value_of(cflbcmf, isp));
    if (existbc_nodalmassflux)
        inonly("   Mass injection nodes (New BC)", value_of(cflbcmf_flowbcformat, isp));
    if (existbc_specifiedheatflux)
        inonly("   Specified Heat Flux (New BC)", value_of(mflux_temp_flowbcformat, isp));
    if (existbc_uniformmassremoval) {
        const double dis = value_of(mflux_unifout_dissolved, isp),
                     ads = value_of(mflux_unifout_adsorbed, isp);
        // The dissolved and the adsorbed part are listed apart, but both leave the system and go
        // into OUT together.
        tb.row(f3, "   Uniform mass removal (dis)", 0.0, std::abs(dis));
        tb.row(f3, "   Uniform mass removal (ads)", 0.0, std::abs(ads));
        tb.rawvalues(dis, ads);
        tb.out += dis + ads;
    }
    if (nbc3tot > 0) inout("   Third-type nodes", value_of(cflbc3, isp), value_of(cflbc3m, isp));
    if (existbc_criticaldepth) {
        // The group row has a label and no number in the listing, as the boundary lines below
        // carry the values; the raw line still takes the group total first.
        tb.row(f2, "   Critical depth node groups");
        tb.rawvalues(t.m_criticaldepth_out);
        tb.out += t.m_criticaldepth_out;
        perboundary(bct::criticaldepth, bc_m_criticaldepth_out, false);
    }
    if (existbc_criticaldepthchan)
        outonly("   Critical depth channel nodes", t.m_criticaldepthchan_out, false);
    if (existbc_tunnel) {
        tb.row(f2, "   Tunnel node groups");
        tb.rawvalues(t.m_tunnel_out);
        tb.out += t.m_tunnel_out;
        perboundary(bct::tunnel, bc_m_tunnel_out, false);
    }
    if (existbc_zerodepthgradient) {
        tb.row(f2, "   Zero depth gradient nodes", std::abs(t.m_zerodepthgradient_out));
        tb.rawvalues(t.m_zerodepthgradient_out);
        tb.out += t.m_zerodepthgradient_out;
    }
    if (existbc_seepage || existbc_seepagenode) {
        outonly("   Seepage nodes", t.m_seepage_out, true);
        perboundary(bct::seepage, bc_m_seepage_out, true);
    }
    if (existbc_freedrainage) outonly("   Free-drainage nodes", t.m_freedrainage_out, false);
    if (existbc_simpledrain) {
        outonly("   Simple drain nodes", t.m_simpledrain_out, true);
        perboundary(bct::simpledrain, bc_m_simpledrain_out, true);
    }
    if (existbc_simpleriver) outonly("   Simple river nodes", t.m_simpleriver_out, true);
    if (dobdlinktrans && existbc_fluxnodaloutlet) {
        tb.row(f3, "   Boundary Cond Link (total)", t.m_bclink_in, t.m_bclink_out);
        tb.rawvalues(t.m_bclink_out, t.m_bclink_in);
        // The two link terms cancel in NET1 but still raise IN and OUT. With +6 and -6, both
        // totals grow by 6, and so does the throughflow that the relative error is measured
        // against.
        tb.in += t.m_bclink_in;
        tb.out += t.m_bclink_out;
        for (int ibc = 1; ibc <= bd::nbc; ++ibc) {
            if (bd::bc_type(ibc) != bct::fluxnodaloutlet) continue;
            const double o = bc_m_cfbdlink_out(ibc), i = bc_m_cfbdlink_in(ibc);
            // The line bears the name of the outlet boundary the water comes from, not that of the
            // boundary receiving it.
            tb.row(fmt3_sublist, boundaryname(linkedboundary(ibc)), o, i);
            tb.rawvalues(o, i);
        }
    }
    if (isp > 1 && npa.allocated() && npa(isp) > 0) inonly("   Decay of parent", mparen);
    if (zoned_zero_source_exists) inonly("   Zero-order source", mzero_source);
    if (first_order_source_term) inout("   First-order source", mfirst_source_in, mfirst_source_out);
    if (overland_flow && heat && atmospheric_bc) inout("   Atmospheric BC", atmboundaryin, atmboundaryout);
    // The same test on the partition factor as in the terms, so the row appears for species that
    // roots can take up.
    if (value_of(root_uptake_partition, isp) > 0.0) {
        tb.row(f2, "   Root Uptake", std::abs(t.m_rootuptake));
        tb.rawvalues(t.m_rootuptake);
        tb.out += t.m_rootuptake;
    }

    TransportBalanceTotals b;
    b.in = tb.in;
    b.out = tb.out;
    // OUT is negative, so adding it subtracts: IN 10 and OUT -7 give 3. The storage change below
    // must match this rate for the balance to close.
    b.net1 = tb.in + tb.out;
    tb.row(fmt1, "   NET1 EXCHANGE RATE (IN-OUT)", b.net1);
    tb.text(" (BC MASS CHANGE= " + rt::fmt("(1pe20.10e3)", delta * b.net1) + ")");
    tb.rawvalues(b.net1);

    // Storage of the step and the switch to scientific notation for the rest of the run.
    const double solidpm = value_of(mass_solidpm, isp), soliddual = value_of(mass_soliddual, isp);
    // What is stored at the end of the step over all domains, without the decayed mass. It is kept
    // in a global and also decides on the number format.
    curmass = mstorepm + msorbed + mstoref + msorbedf + mstoreo + msorbedo + mstoredual + msorbeddual +
              massdp + mtwell + mtdrain + mtchan + solidpm + soliddual;
    // The exchange rows are already printed by now, so in the step of the switch the upper part of
    // the table has the old format and the storage part the new one.
    if (mass_balance_format == 1 && curmass > 9.9e8) switchtoscientific();

    // These arrays hold the storage at the start of the step. They must be read before
    // writetransportbalanceseries below, which replaces them with the state the next step starts
    // from.
    const double initial = massipm(isp) + misorbed(isp) + massif(isp) + misorbedf(isp) + mitile(isp) +
                           mitwell(isp) + mitchan(isp) + midp(isp) + massidual(isp) + massio(isp) +
                           misorbedo(isp) + value_of(massi_solidpm, isp) + value_of(massi_soliddual, isp);
    // Turns the decay rates into masses over the step, in place. A second call without a new set
    // of terms would multiply by the step length again.
    for (double* d : {&mdecay, &mdecays, &mdecaydual, &mdecaysdual, &mdecayf, &mdecaysf, &mdecayo, &mdecayso})
        *d *= delta;
    // Decayed mass is counted as if still present, so decay does not look like a loss. With 100 at
    // the start, 97 left and a decay rate of 1.5 over a step of 2, the total is 97 + 3 = 100 and
    // the change is 0.
    const double total =
        curmass + mdecay + mdecays + mdecaydual + mdecaysdual + mdecayf + mdecaysf + mdecayo + mdecayso;
    const double change = total - initial;
    // Mass made or used by reactions changes storage without crossing a boundary, so its rate is
    // taken out before the comparison with NET1. A change of 6 over a step of 2 with an exchange
    // of 1 gives 3 - 1 = 2.
    b.net2 = biochem ? change / delta - mexchange : change / delta;
    b.abserr = b.net1 - b.net2;
    // Done whether or not the table is printed; otherwise the change since the start would miss
    // the steps without one.
    sstore_sum(isp) += change;

    if (tb.on) {
        const std::string& f = fmt3;
        auto stored = [&](const char* label, double v) {
            tb.row(f, label, v);
            tb.rawvalues(v);
        };
        auto fourof = [&](double s, double d, double sb, double sd) {
            // The decay rows show masses over the step, not rates, because the conversion above
            // has already been made.
            stored("      Dissolved", s);
            stored("      Decay (dissolved)", d);
            stored("      Sorbed", sb);
            stored("      Decay (sorbed)", sd);
        };
        tb.row(f, " ");
        line(heat ? "ENERGY STORAGE COMPONENTS" : "MASS STORAGE COMPONENTS");
        tb.row(f, "   Porous medium: ");
        fourof(mstorepm, mdecay, msorbed, mdecays);
        // The dual-porosity row and the isotope row below both show massdp, which enters the
        // stored total once.
        if (dual_porosity) stored("   Immobile (dual porosity)", massdp);
        if (flag(is_colloid, isp)) stored("      Solid phase (colloid)", solidpm);
        if (isotope_fractionation) stored("      Rock phase (isotope fractionation)", massdp);
        if (dual_continuum) {
            tb.row(f, "   Dual continuum:");
            fourof(mstoredual, mdecaydual, msorbeddual, mdecaysdual);
            if (flag(is_colloid, isp)) stored("      Solid phase (colloid)", soliddual);
        }
        if (fractures) {
            tb.row(f, "   Discrete fractures:");
            fourof(mstoref, mdecayf, msorbedf, mdecaysf);
        }
        if (overland_flow) {
            tb.row(f, "   Overland flow domain:");
            fourof(mstoreo, mdecayo, msorbedo, mdecayso);
        }
        if (channelsexist) stored("   Channels", mtchan);
        if (tilesexist) stored("   Tile drains", mtdrain);
        if (wellsexist) stored("   Wells", mtwell);
        // Listed as a rate among the stored masses, and not part of the total printed below.
        if (biogeo_module || chem_equil_module) {
            tb.row(fmt2, "   Exchange (chemical reactions)", mexchange);
            tb.rawvalues(mexchange);
        }

        const std::string separator = rt::fmt("(a,t38,a)", " ", "-----------------");
        line(separator);
        // The total and the step's change appear in the listing alone; the raw line takes the
        // initial mass, the change since the start and NET2.
        tb.row(f, heat ? "   TOTAL ENERGY" : "   TOTAL MASS", total);
        tb.row(f, heat ? "   INITIAL ENERGY" : "   INITIAL MASS ", initial);
        tb.rawvalues(initial);
        line(separator);
        tb.row(f, heat ? "   ENERGY CHANGE FOR TIMESTEP " : "   MASS CHANGE FOR TIMESTEP ", change);
        tb.row(f, heat ? "   ENERGY CHANGE SINCE START " : "   MASS CHANGE SINCE START ", sstore_sum(isp));
        tb.rawvalues(sstore_sum(isp));
        tb.row(fmt1, " ");
        tb.row(fmt1, "   NET2 RATE OF CHANGE OF MASS/ENERGY FOR TIMESTEP ", b.net2);
        tb.rawvalues(b.net2);

        tb.row(f, "  ");
        tb.row(f, " ");
        tb.row(f, "MASS BALANCE ERROR");
        tb.row(fmt1, "   Absolute: (NET1-NET2)", b.abserr);
        tb.rawvalues(b.abserr);
        // The relative error against the step's throughflow, the larger of what entered and what
        // left, so that a balance near steady state (both net terms small) reads its true closure;
        // without exchange, against the storage change.
        const double through = std::max(b.in, std::abs(b.out));
        // With IN 10, OUT -9.5 and NET2 0.4, NET1 is 0.5 and the error 0.1 / 10 = 0.01. Each of
        // the three branches writes exactly one raw value, so the columns behind it stay in place.
        if (through > 0.0) {
            const double rel = std::abs(b.net1 - b.net2) / through;
            tb.row(fmt1, "   Relative: (NET1-NET2)/max(IN,abs(OUT))", rel);
            tb.rawvalues(rel);
        } else if (b.net2 != 0.0) {
            // With IN and OUT both 0, NET1 is 0 as well and the ratio is 1: the whole storage
            // change is then unexplained by exchange.
            const double rel = std::abs(b.net1 - b.net2) / std::abs(b.net2);
            tb.row(fmt1, "   Relative: (NET1-NET2)/abs(NET2)", rel);
            tb.rawvalues(rel);
        } else {
            tb.row(fmt1, "   Relative: (abs(NET1)+abs(NET2)) is 0.0");
            tb.rawvalues(0.0);
        }

        // The exchange between domains goes to the raw line alone. It moves mass inside the model,
        // so it has no place in IN, OUT or the error.
        if (dual_continuum)
            tb.rawvalues(t.m_dual2pm_adv, t.m_dual2pm_disp, t.m_pm2dual_adv, t.m_pm2dual_disp);
        if (overland_flow && olf_scheme == 1) {
            tb.rawvalues(t.m_olf2pm_adv, t.m_olf2pm_disp, t.m_pm2olf_adv, t.m_pm2olf_disp);
            if (dual_continuum)
                tb.rawvalues(t.m_olf2dual_adv, t.m_olf2dual_disp, t.m_dual2olf_adv, t.m_dual2olf_disp);
        }
        if (fractures && frac_scheme == 1)
            tb.rawvalues(t.m_frac2pm_adv, t.m_frac2pm_disp, t.m_pm2frac_adv, t.m_pm2frac_disp);
        // Written once, after the last value has been put, to the species' own file.
        tb.raw.write(ispmb(isp));
    }
    line(hyphens99);

    // Comes last because it needs the finished totals and sets the starting storage of the next
    // step, which the table still had to read.
    writetransportbalanceseries(isp, b);
    return b;
}

}  // namespace tnw
