// The raw transport mass-balance file of a species: the rates through every kind of boundary
// condition, sources, reactions, storage per domain, exchanges between domains and the balance
// error, one row per accepted step. One column list serves the header and the row writer.
#include "velmora/balance/rawmassbalance.h"

#include <cmath>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw {

namespace {

namespace bd = bc_data;

using vr_data::flag;

std::string conditionname(int i) {
    return rt::rtrim(bd::bc_name(i));
}

// The outlet of a "Flux nodal from outlet" condition: the condition its first parameter numbers.
int outletof(int i) {
    const double p = bd::bc_parameters(1, i);
    // A value that is not finite has no defined conversion to int; it becomes 0 and so fails the
    // range test below. A fraction is cut off: 2.9 names condition 2.
    const int outlet = std::isfinite(p) ? static_cast<int>(p) : 0;
    if (outlet < 1 || outlet > bd::nbc)
        input_error("Boundary condition \"" + conditionname(i) + "\" takes its flux from outlet condition " +
                    std::to_string(outlet) + ", which does not exist.");
    return outlet;
}

}  // namespace

// The list depends on the species as well as on the model: parent decay, root uptake, colloid and
// atmospheric columns appear for some species only. Positions therefore have to be taken from the
// list of the same species, and the switches must not change between the header and the rows.
std::vector<RawMassBalanceColumn> rawmassbalancecolumns(int species) {
    using namespace vr_data;
    std::vector<RawMassBalanceColumn> c;
    // The default dimension is a mass rate; stored masses and ratios have to pass their own.
    auto add = [&](const std::string& name, const std::string& dimension = "M * T^-1") {
        c.push_back({name, dimension, true});
    };
    // Two neighbouring columns, the plus sign first, for terms that can go either way.
    auto pair = [&](const std::string& name) {
        add(name + "+");
        add(name + "-");
    };
    // The columns of the conditions of one group, in record order.
    auto percondition = [&](int type, bool signs) {
        for (int i = 1; i <= bd::nbc; ++i) {
            // The test is on the balance group, not on the type itself, so conditions of different
            // types can be listed under one group.
            if (bd::balancegroup(bd::bc_type(i)) != type) continue;
            if (signs)
                pair(conditionname(i));
            else
                add(conditionname(i));
        }
    };
    // Pushed directly because add would mark the time as depending on the species.
    c.push_back({"Time", "T", false});
    if (existbc_head) pair("Fixed head");
    if (existbc_flux) pair("Fluid flux");
    if (existbc_fluxnodal) pair("Flux Nodal");
    if (existbc_fluxnodalpressure) pair("Flux Nodal Pressure");
    if (existbc_fluxnodaloutlet) pair("Flux Nodal Outlet");
    if (existbc_fluxtnw) pair("Flux TNW");
    if (existbc_fluidtransfer) pair("Fluid Transfer");
    if (existbc_potentialet) pair("Potential ET");
    if (nbc1tot >= 1) pair("Fixed conc");
    if (nbc2tot >= 1) add("Mass injected");
    if (existbc_nodalmassflux) add("Mass injection nodes");
    if (existbc_specifiedheatflux) add("Specified heat flux");
    if (existbc_uniformmassremoval) {
        add("Uniform mass removal (dissolved)");
        add("Uniform mass removal (adsorbed)");
    }
    if (nbc3tot >= 1) pair("Third type");
    // The total comes first, then one column for each condition of the group. Conditions named A
    // and B give "CriticalDpth-", "A", "B"; they carry no sign because the total has only an
    // outflow column.
    if (existbc_criticaldepth) {
        add("CriticalDpth-");
        percondition(bct::criticaldepth, false);
    }
    if (existbc_criticaldepthchan) add("CriticalDpthChan-");
    if (existbc_tunnel) {
        add("Tunnel-");
        percondition(bct::tunnel, false);
    }
    if (existbc_zerodepthgradient) add("ZeroDpthGrad-");
    // Seepage conditions given on faces or on nodes share one total. Here each condition gets a
    // pair, as the total does.
    if (existbc_seepage || existbc_seepagenode) {
        pair("Seepage");
        percondition(bct::seepage, true);
    }
    if (existbc_freedrainage) add("FreeDrain-");
    if (existbc_simpledrain) {
        pair("SimpleDrain");
        percondition(bct::simpledrain, true);
    }
    if (existbc_simpleriver) pair("SimpleRiver");
    // Two totals, then two columns for each linked condition: the outflow under the name of its
    // outlet and the inflow under its own name. Conditions that share an outlet repeat the
    // outlet's column name, so these columns are told apart by position, not by name.
    if (dobdlinktrans && existbc_fluxnodaloutlet) {
        add("BDLink_MassOut-");
        add("BDLink_MassIn+");
        for (int i = 1; i <= bd::nbc; ++i) {
            if (bd::bc_type(i) != bct::fluxnodaloutlet) continue;
            add("BDLink_" + conditionname(outletof(i)) + "-");
            add("BDLink_" + conditionname(i) + "+");
        }
    }
    // The allocation test has to precede the element access. The first species never gets this
    // column.
    if (species >= 2 && npa.allocated() && npa(species) >= 1) add("Decay of parent");
    if (zoned_zero_source_exists) add("Zero source");
    if (first_order_source_term) pair("First source");
    // These two columns have the dimension of power, not of a mass rate, as they belong to a
    // temperature species.
    if (overland_flow && flag(is_temperature, species) && atmospheric_bc) {
        add("Atm BC+", "M * L^2 * T^-3");
        add("Atm BC-", "M * L^2 * T^-3");
    }
    if (root_uptake_partition.allocated() && root_uptake_partition(species) > 0.0) add("Root Uptake");
    add("NET1 Source/Sink rate");
    // Four mass columns per domain; for the porous medium these are "Porous media", "PM decayed",
    // "PM sorbed" and "PM srb/dk".
    auto storage = [&](const char* domain, const char* prefix) {
        add(domain, "M");
        for (const char* part : {" decayed", " sorbed", " srb/dk"}) add(std::string(prefix) + part, "M");
    };
    storage("Porous media", "PM");
    if (dual_porosity) add("Immobile", "M");
    if (flag(is_colloid, species)) add("PM SolidPhaseColloid", "Nc");
    if (isotope_fractionation) add("Isotope frac", "M");
    if (dual_continuum) storage("Dual cont.", "DC");
    if (dual_continuum && flag(is_colloid, species)) add("DC SolidPhaseColloid", "Nc");
    if (fractures) storage("Fractures", "F");
    if (overland_flow) storage("Overland", "O");
    if (channelsexist) add("Channel", "M");
    if (tilesexist) add("Tile", "M");
    if (wellsexist) add("Well", "M");
    if (biogeo_module || chem_equil_module) add("ChemExchange");
    add("Init Mass", "M");
    add("Net since t0", "M");
    add("NET2 Accum. rate");
    // Compares the source and sink rate above with the accumulation rate just before it, so both
    // are found in the same row.
    add("ERROR (NET1-NET2)");
    add("Error rel.", "1");
    // Four columns, both directions with advection before dispersion: "Dual2PM(Adv)",
    // "Dual2PM(Disp)", "PM2Dual(Adv)", "PM2Dual(Disp)".
    auto exchange = [&](const char* a, const char* b) {
        for (const std::string& dir : {std::string(a) + "2" + b, std::string(b) + "2" + a}) {
            add(dir + "(Adv)");
            add(dir + "(Disp)");
        }
    };
    if (dual_continuum) exchange("Dual", "PM");
    // Overland exchange columns exist only under scheme 1, and those for the dual continuum need
    // that domain too. Fractures follow the same rule with their own scheme.
    if (overland_flow && olf_scheme == 1) exchange("Olf", "PM");
    if (overland_flow && olf_scheme == 1 && dual_continuum) exchange("Olf", "Dual");
    if (fractures && frac_scheme == 1) exchange("Frac", "PM");
    return c;
}

void openrawmassbalancefile(int species) {
    using namespace vr_data;
    const std::string name = rt::rtrim(spname(species));
    // A reference, so that the unit chosen on opening lands in ispmb(species), where later writes
    // can find it.
    int& unit = ispmb(species);
    openfilesmod::openplotblock(unit, openfilesmod::prefixname() + "o.mass_balance_raw." + name + ".dat");
    // The file is open and its unit stored before this return, so an appending run can add rows
    // below the old header.
    if (appendoutput) return;
    for (const RawMassBalanceColumn& col : rawmassbalancecolumns(species)) {
        // Time has the same dimension for all species; the other columns need the species number
        // to resolve theirs.
        if (col.perspecies)
            plotmod::plotaddvartrans(species, col.name, col.dimension);
        else
            plotmod::plotaddvar(col.name, col.dimension);
    }
    // Comes after the loop because the header is written from the variables added there.
    openfilesmod::writeplotheader(unit, "Title = ", "Raw mass balance, species " + name, "Zone T=", name);
}

}  // namespace tnw
