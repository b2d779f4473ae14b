// The evapotranspiration, saturation, concentration, chemical-component and property groups of the
// nodal result files.

#include <vector>

#include "rt/format.h"
#include "rt/text.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/results/save_nprop.h"
#include "velmora/results/save_nprop_frame.h"

namespace tnw::save_nprop {

namespace {

namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;
using frame::File;
using frame::Values;
using frame::write;

// v(k) rounded into dprop(k), k = 1..n.
template <class F>
Values rounded(int n, F v) {
    // v is evaluated in its own precision and narrowed only on storing, so a division inside v is
    // still done in double. n must fit the room save_nprop made; n = 0 stores nothing.
    for (int k = 1; k <= n; ++k) vd::dprop(k) = static_cast<float>(v(k));
    return frame::dp(n);
}
// v(k) into dr_prop(k), k = 1..n.
template <class F>
Values doubles(int n, F v) {
    // The counterpart for files kept in double precision; it uses the other buffer, dr_prop.
    for (int k = 1; k <= n; ++k) vd::dr_prop(k) = v(k);
    return frame::dr(n);
}

}  // namespace

// All six rows have a null counter and take the index text made at the top, so the files of one
// output time carry the same number. A file whose switch is off leaves a gap in its own series and
// does not shift the others.
void et_group(std::string_view t) {
    // One counter for the whole group, advanced whether or not a file is on.
    std::string index = frame::advance(outputcounter("ETActual_olf"));
    const auto dim = "L * T^-1";
    // Overland nodes stand behind the porous-medium and dual nodes in bottom_leakage_area: with nn
    // = 1000 and nndual = 200, overland node 5 reads entry 1205. Dividing by the area gives the
    // rate per unit area that dim declares.
    const auto olf_area = [](int k) { return vd::bottom_leakage_area(vd::nn + vd::nndual + k); };
    // The headline of the group hangs on the switch of the first file alone and is printed ahead
    // of that file's own message.
    if (listedenabled("ETEvap_olf")) frame::announce(" Saving ET components");
    write(
        {"ETEvap_olf", nullptr, "o.ETEvap_olf.", " Saving ET surface water evaporation", "", dim}, true, t,
        [&] { return doubles(vd::nnolf, [&](int k) { return vd::surf_evap(k) / olf_area(k); }); }, index);
    write(
        {"ETPmEvap_olf", nullptr, "o.ETPmEvap_olf.", " Saving ET subsurface evaporation", "", dim}, true, t,
        [&] { return doubles(vd::nnolf, [&](int k) { return vd::pm_evap(k) / olf_area(k); }); }, index);
    write(
        {"ETPmTranspire_olf", nullptr, "o.ETPmTranspire_olf.", " Saving ET subsurface transpiration", "",
         dim},
        true, t, [&] { return doubles(vd::nnolf, [&](int k) { return vd::pm_trans(k) / olf_area(k); }); },
        index);
    // The two 3-D rows run over the nn porous-medium nodes instead of the overland nodes, and
    // divide by noderainarea, which is indexed by the same node number.
    write(
        {"ETPmEvap_3D", nullptr, "o.ETPmEvap3D_pm.", " Saving ET subsurface evaporation for 3D mesh", "",
         dim},
        true, t,
        [] { return doubles(vd::nn, [](int i) { return vd::pm_evap_3d(i) / vd::noderainarea(i); }); }, index);
    write(
        {"ETPmTranspire_3D", nullptr, "o.ETPmTranspire3D_pm.",
         " Saving ET subsurface transpiration for 3D mesh", "", dim},
        true, t,
        [] { return doubles(vd::nn, [](int i) { return vd::pm_trans_3d(i) / vd::noderainarea(i); }); },
        index);
    // The counter of the whole group belongs to this variable, yet the file itself still depends
    // on its own switch like the others.
    write(
        {"ETActual_olf", nullptr, "o.ETActual_olf.", " Saving Actual ET", "", dim}, true, t,
        [&] { return doubles(vd::nnolf, [&](int k) { return vd::tot_et(k) / olf_area(k); }); }, index);
}

// Here each row has its own counter, so the numbers of two files can differ when one of them was
// switched off or its domain absent for a time.
void saturation_group(std::string_view t) {
    // Only receives the text each write makes; no row takes over the text of the row before.
    std::string index;
    write(
        {"saturation_pm", &vd::ipsat, "o.sat_pm.", " Saving saturations", "", "1"}, true, t,
        [] { return rounded(vd::nn, [](int i) { return vd::satpm_nod(i); }); }, index);
    // The model array is handed over without a copy, so this file holds double values, while the
    // saturations pass through dprop and are written as float.
    write(
        {"vol_water_content_pm", &vd::ipvwc, "o.vwc_pm.", " Saving volumetric water content", "", "1"}, true,
        t, [] { return frame::direct(vd::volwatercontentpm, vd::nn); }, index);
    // Without a dual continuum the row still goes through the counter check in write, but its
    // counter does not move and its fill is not run.
    write(
        {"saturation_dual", &vd::ipsatd, "o.sat_dual.", " Saving saturations dual continuum", "", "1"},
        vd::dual_continuum, t, [] { return rounded(vd::nndual, [](int k) { return vd::satpmd_nod(k); }); },
        index);
    write(
        {"vol_water_content_dual", &vd::ipvwcd, "o.vwc_dual.",
         " Saving volumetric water content dual continuum", "", "1"},
        vd::dual_continuum, t, [] { return frame::direct(vd::volwatercontentdual, vd::nndual); }, index);
    write(
        {"saturation_frac", &vd::ipsatf, "o.sat_frac.", " Saving saturations fracture domain", "", "1"},
        vd::fractures, t,
        [] {
            // The larger count covers both couplings, fractures with nodes of their own and
            // fractures that share nodes. With nnfrac = 0 and nnfrac_shared = 40, 40 values are
            // written.
            return rounded(std::max(vd::nnfrac, vd::nnfrac_shared), [](int k) { return vd::satfrac_nod(k); });
        },
        index);
}

// Every file of the species carries the index text made from ipconc(isp) and the species name as
// infix, so the rows have null counters. Rows follow domain by domain, and each fill is written
// out before the next one reuses the work buffer.
void concentration_group(int first, std::string_view t, int isp) {
    // first is the 1-based position of the species' first unknown. With first = 501, b is 500 and
    // cnew_at(1) reads cnew(501).
    const std::int64_t b = first - 1;  // start of the species' block in cnew and arrays laid out like it
    // Advanced before any switch is asked, so the species' number moves on even if none of its
    // files is on.
    std::string index = frame::advance(vd::ipconc(isp));
    // The dot separates the name from the index text: for species "Cl" the name goes on after the
    // stem with "Cl." and then the index.
    const std::string infix = rt::rtrim(vd::spname(isp)) + ".";
    const auto conc = "M * L^-3";
    const auto exch = "M * L^-2 * T^-1";
    // The allocation test has to stand first; the && then keeps an array that was not allocated
    // from being indexed. The same holds for the temperature flag.
    const bool colloid = vd::is_colloid.allocated() && vd::is_colloid(isp) != 0;
    const bool temperature = vd::is_temperature.allocated() && vd::is_temperature(isp) != 0;
    const auto cnew_at = [b](std::int64_t i) { return vd::cnew(b + i); };

    // The concentrations of a coupled domain: its own block of unknowns, or its partners' unknowns.
    const auto domain = [&](bool own, int start, int own_n, int shared_n, const rt::Array<int>& link) {
        // start is 1-based within the species' block, so j = 1 lands on start itself: start = 1201
        // reads cnew_at(1201). With shared nodes, link(j) gives the unknown to read instead, and
        // shared_n values are written.
        if (own) return doubles(own_n, [&](int j) { return cnew_at(start - 1 + j); });
        return doubles(shared_n, [&](int j) { return cnew_at(link(j)); });
    };
    // Exchange term of the species at unknowns s..e over the exchange size there, or zeros.
    const auto exchange = [](auto term, const rt::Array<double>& size, int s, int e, int n, bool zero) {
        // With zero set neither the term nor the size is read. The whole buffer is cleared, not
        // only its first n values.
        if (zero) {
            vd::dprop.fill(0.0f);
        } else {
            // The term and the size are indexed by the unknown, the output is packed from 1: s =
            // 1201 and e = 1300 fill dprop(1..100). n has to equal e - s + 1, because n values are
            // written whatever the loop filled.
            for (int j = 1; j <= e - s + 1; ++j)
                vd::dprop(j) = static_cast<float>(term(s + j - 1) / size(s + j - 1));
        }
        return frame::dp(n);
    };
    // For terms stored as (species, unknown), as the overland and fracture ones are. The lambda
    // keeps a pointer, so the array is not copied and must outlive it; the model arrays do.
    const auto by_species = [isp](const rt::Array2<double>& a) {
        return [p = &a, isp](int u) { return (*p)(isp, u); };
    };
    // For terms stored the other way round, as (unknown, species), used for wells, tiles and
    // channels. Taking the wrong one of the two would swap the subscripts.
    const auto by_unknown = [isp](const rt::Array2<double>& a) {
        return [p = &a, isp](int u) { return (*p)(u, isp); };
    };

    // The porous-medium nodes are the first nn unknowns of the species' block, so cnew_at can be
    // passed as it is. The species number in the row makes the unit text follow the species'
    // transport units.
    write(
        {"conc_pm", nullptr, "o.conc_pm.", " Saving concentrations", "", conc, 4, true, isp}, true, t,
        [&] { return doubles(vd::nn, cnew_at); }, index, infix);
    // Two model options share this variable and the array cimnew. When both are set, dual_porosity
    // decides the message.
    write(
        {"iconc_pm", nullptr, "o.iconc_pm.",
         vd::dual_porosity ? " Saving immobile concentrations" : " Saving rock phase isotopic concentrations",
         "", conc, 4, true, isp},
        vd::dual_porosity || vd::isotope_fractionation, t,
        [&] { return doubles(vd::nn, [b](int j) { return vd::cimnew(b + j); }); }, index, infix);
    // The row ends at the dimension, so species stays 0 and the unit text goes through parseunits
    // and not through the species' transport units.
    write(
        {"solidconc_pm", nullptr, "o.concsolid_pm.", " Saving porous media solid phase concentrations", "",
         "Nc * M^-1"},
        colloid, t, [&] { return doubles(vd::nn, [isp](int j) { return vd::csolid(j, isp); }); }, index,
        infix);
    // The stem is that of the concentration file; only the infix keeps the two apart, "O2-Redox."
    // beside "O2." for a species "O2". Without it both would be written to the same name.
    write(
        {"conc_pm_Redox", nullptr, "o.conc_pm.", " Saving redox capacity", "", conc, 4, true, isp},
        vd::simulate_redox_capacity, t,
        [&] { return doubles(vd::nn, [b](int j) { return vd::redox_capacity_nodal(b + j); }); }, index,
        rt::rtrim(vd::spname(isp)) + "-Redox.");
    // Left out when the transported species is temperature.
    write(
        {"mass_sorbed_pm", nullptr, "o.mass_sorbed_pm.", " Saving porous media mass sorbed", "", "M", 4, true,
         isp},
        !temperature, t, [&] { return doubles(vd::nn, [isp](int j) { return vd::masssorbedpm(j, isp); }); },
        index, infix);

    // The exchange file has no switch of its own, so it is nested: it is written only when
    // conc_dual was. The dual nodes follow the porous-medium nodes, hence nn + j within the block.
    if (write(
            {"conc_dual", nullptr, "o.conc_dual.", " Saving dual concentrations", "", conc, 4, true, isp},
            vd::dual_continuum, t,
            [&] { return doubles(vd::nndual, [&](int j) { return cnew_at(vd::nn + j); }); }, index, infix))
        write(
            {"", nullptr, "o.ExchSol_dual.", " Saving solute exchange between pm-dual continua",
             " Saving steady-state solute exchange between pm-dual continua", exch, 4, true, isp},
            true, t, [isp] { return rounded(vd::nndual, [isp](int j) { return solute_exchange(isp, j); }); },
            index, infix);
    // csolid_dual is addressed by porous-medium node, so link_d2pm turns the dual node j into its
    // partner. The file itself stays in dual node order.
    write(
        {"solidconc_dual", nullptr, "o.concsolid_dual.", " Saving dual media solid phase concentrations", "",
         "Nc * M^-1"},
        vd::dual_continuum && colloid, t,
        [&] { return doubles(vd::nndual, [isp](int j) { return vd::csolid_dual(vd::link_d2pm(j), isp); }); },
        index, infix);

    // Overland flow.
    const bool olf_own = vd::overland_flow && vd::olf_scheme == 1;
    // Concentrations are written under either coupling scheme. The exchange rows below need
    // olf_own, because they run over olf_s..olf_e, the overland flow's own unknowns under scheme
    // 1.
    write(
        {"conc_olf", nullptr, "o.conc_olf.", " Saving overland concentrations", "", conc, 4, true, isp},
        vd::overland_flow, t,
        [&] { return domain(vd::olf_scheme == 1, vd::olf_s, vd::nnolf, vd::nnolf_shared, vd::link_olf2pm); },
        index, infix);
    // The overland-dual file has an empty variable and depends on this write: with ExchSolAdv_olf
    // off or without own unknowns neither file appears.
    if (write(
            {"ExchSolAdv_olf", nullptr, "o.ExchSolAdv_olf.",
             " Saving overland advective solute exchange flux", "", exch, 4, true, isp},
            olf_own, t,
            [&] {
                // impmat goes in as the zero flag: with it set, the file is still written, but
                // filled with zeros.
                return exchange(by_species(vd::bot_adv_trans), vd::bottom_leakage_area, vd::olf_s, vd::olf_e,
                                vd::nnolf, vd::impmat);
            },
            index, infix))
        write(
            {"", nullptr, "o.DualExchSolAdv_olf.", " Saving overland-dual advective solute exchange flux", "",
             exch, 4, true, isp},
            vd::dual_continuum, t,
            [&] {
                // Same unknowns, areas and zero flag as the file before; only the term array
                // differs.
                return exchange(by_species(vd::bot_adv_trans_dual), vd::bottom_leakage_area, vd::olf_s,
                                vd::olf_e, vd::nnolf, vd::impmat);
            },
            index, infix);
    // The dispersive pair repeats the pattern with its own switch, so it can be on while the
    // advective pair is off.
    if (write(
            {"ExchSolDisp_olf", nullptr, "o.ExchSolDisp_olf.",
             " Saving overland dispersive solute exchange flux", "", exch, 4, true, isp},
            olf_own, t,
            [&] {
                return exchange(by_species(vd::bot_disp_trans), vd::bottom_leakage_area, vd::olf_s, vd::olf_e,
                                vd::nnolf, vd::impmat);
            },
            index, infix))
        write(
            {"", nullptr, "o.DualExchSolDisp_olf.", " Saving overland-dual dispersive solute exchange flux",
             "", exch, 4, true, isp},
            vd::dual_continuum, t,
            [&] {
                return exchange(by_species(vd::bot_disp_trans_dual), vd::bottom_leakage_area, vd::olf_s,
                                vd::olf_e, vd::nnolf, vd::impmat);
            },
            index, infix);

    // Fractures: their exchange is written whatever the matrix.
    const bool frac_own = vd::fractures && vd::frac_scheme == 1;
    // As for the overland flow, shared fracture nodes take their values from the porous-medium
    // unknowns through the link array, so this file exists under either scheme.
    write(
        {"conc_frac", nullptr, "o.conc_frac.", " Saving fracture concentrations", "", conc, 4, true, isp},
        vd::fractures, t,
        [&] {
            return domain(vd::frac_scheme == 1, vd::frac_s, vd::nnfrac, vd::nnfrac_shared, vd::link_frac2pm);
        },
        index, infix);
    write(
        {"ExchSolAdv_frac", nullptr, "o.ExchSolAdv_frac.", " Saving fracture advective solute exchange flux",
         "", exch, 4, true, isp},
        frac_own, t,
        [&] {
            // The zero flag is a fixed false here, so the terms are divided by the leakage area
            // even when impmat is set.
            return exchange(by_species(vd::frac_adv_trans), vd::frac_leakage_area, vd::frac_s, vd::frac_e,
                            vd::nnfrac, false);
        },
        index, infix);
    write(
        {"ExchSolDisp_frac", nullptr, "o.ExchSolDisp_frac.",
         " Saving fracture dispersive solute exchange flux", "", exch, 4, true, isp},
        frac_own, t,
        [&] {
            return exchange(by_species(vd::frac_disp_trans), vd::frac_leakage_area, vd::frac_s, vd::frac_e,
                            vd::nnfrac, false);
        },
        index, infix);

    // Wells, tile drains and channels; an impermeable matrix zeroes their first count of values.
    const auto line_exchange = [&](const rt::Array2<double>& term, const rt::Array<double>& length, int s,
                                   int e, int n, bool zero) {
        // Handled here and not in exchange, whose zero branch would clear the whole buffer; this
        // is also why false is passed on below.
        if (zero) {
            for (int j = 1; j <= n; ++j) vd::dprop(j) = 0.0f;
            return frame::dp(n);
        }
        return exchange(by_unknown(term), length, s, e, n, false);
    };
    // One row per line-like domain, so that the loop below serves all three. The arrays are held
    // by reference and not copied, while flags and counts are taken as they stand when the table
    // is built, which happens on every call.
    struct Line {
        bool present, own;
        int start, end, own_n, shared_n;
        const rt::Array<int>& link;
        const rt::Array2<double>& adv;
        const rt::Array2<double>& disp;
        const rt::Array<double>& length;
        const char *conc_var, *conc_stem, *conc_msg, *adv_var, *adv_stem, *adv_msg, *disp_var, *disp_stem,
            *disp_msg;
    };
    // The order matters: the loop recognises the channels by their place as the third row. A new
    // domain has to go behind them, or the test there has to change with it.
    const Line lines[] = {
        {vd::wellsexist, vd::wellcplscheme == 1, vd::wellstartnunk, vd::wellendnunk, vd::wellnn,
         vd::wellnnshared, vd::wellpmlink, vd::welladvtrans, vd::welldisptrans, vd::wellnodelength,
         "conc_well", "o.conc_well.", " Saving well concentrations", "ExchSolAdv_well", "o.ExchSolAdv_well.",
         " Saving well advective solute exchange flux", "ExchSolDisp_well", "o.ExchSolDisp_well.",
         " Saving well dispersive solute exchange flux"},
        {vd::tilesexist, vd::tilecplscheme == 1, vd::tilestartnunk, vd::tileendnunk, vd::tilenn,
         vd::tilennshared, vd::tilepmlink, vd::tileadvtrans, vd::tiledisptrans, vd::tilenodelength,
         "conc_tile", "o.conc_tile.", " Saving tile concentrations", "ExchSolAdv_tile", "o.ExchSolAdv_tile.",
         " Saving tile advective solute exchange flux", "ExchSolDisp_tile", "o.ExchSolDisp_tile.",
         " Saving tile dispersive solute exchange flux"},
        {vd::channelsexist, vd::chancplscheme == 1, vd::chanstartnunk, vd::chanendnunk, vd::channn,
         vd::channnshared, vd::chanpmlink, vd::chanadvtrans, vd::chandisptrans, vd::channodelength,
         "conc_chan", "o.conc_chan.", " Saving channel concentrations", "ExchSolAdv_chan",
         "o.ExchSolAdv_chan.", " Saving channel advective solute exchange flux", "ExchSolDisp_chan",
         "o.ExchSolDisp_chan.", " Saving channel dispersive solute exchange flux"},
    };
    for (const Line& l : lines) {
        // Compares addresses, which works only because the loop variable is a reference to the
        // table row; a copy would never match.
        const bool is_chan = &l == &lines[2];
        // Needs only the domain to be present; own merely selects between its own unknowns and the
        // linked ones.
        write(
            {l.conc_var, nullptr, l.conc_stem, l.conc_msg, "", conc, 4, true, isp}, l.present, t,
            [&] { return domain(l.own, l.start, l.own_n, l.shared_n, l.link); }, index, infix);
        // The write stands left of the && so that it runs for every domain; only its result is
        // combined with is_chan. Swapping the two would drop the exchange files of wells and
        // tiles. The channel-overland file thus follows the switch of ExchSolAdv_chan.
        if (write(
                {l.adv_var, nullptr, l.adv_stem, l.adv_msg, "", exch, 4, true, isp}, l.present && l.own, t,
                [&] { return line_exchange(l.adv, l.length, l.start, l.end, l.own_n, vd::impmat); }, index,
                infix) &&
            is_chan)
            write(
                {"", nullptr, "o.ExchSolAdvOlf_chan.",
                 " Saving channel-overland advective solute exchange flux", "", exch, 4, true, isp},
                vd::overland_flow, t,
                [&] { return line_exchange(vd::chanolfadvtrans, l.length, l.start, l.end, l.own_n, false); },
                index, infix);
        // The same chain for the dispersive part, with its own switch. The channel-overland file
        // passes false for the zero flag, so impmat clears the exchange with the porous medium but
        // not that with the overland flow.
        if (write(
                {l.disp_var, nullptr, l.disp_stem, l.disp_msg, "", exch, 4, true, isp}, l.present && l.own, t,
                [&] { return line_exchange(l.disp, l.length, l.start, l.end, l.own_n, vd::impmat); }, index,
                infix) &&
            is_chan)
            write(
                {"", nullptr, "o.ExchSolDispOlf_chan.",
                 " Saving channel-overland dispersive solute exchange flux", "", exch, 4, true, isp},
                vd::overland_flow, t,
                [&] { return line_exchange(vd::chanolfdisptrans, l.length, l.start, l.end, l.own_n, false); },
                index, infix);
    }
}

// Goes round frame::write because it makes no catalogue line and builds its message from the
// component number. The steps of the frame are therefore done by hand: switch, fill, counter,
// name, message, write.
void chemical_group(int first, int last, std::string_view t, int m) {
    if (!listedenabled("conc_chem")) return;
    // Both ends count: first = 201 and last = 300 give n = 100, and j = 1 reads chemc(201).
    const int n = last - first + 1;
    for (int j = 1; j <= n; ++j) vd::dr_prop(j) = vd::chemc(first - 1 + j);
    // Counted per component and only after the switch test, so a run with the output off uses up
    // no numbers.
    const std::string index = frame::advance(vd::ipchem(m));
    const std::string name = frame::filename("o.conc_chem.", index, rt::rtrim(vd::cname(m)) + ".");
    // The format joins text and number without padding: m = 3 prints " Saving concentrations
    // species 3".
    frame::announce(rt::fmt("(a,i0)", " Saving concentrations species ", m));
    bf::write_r8_1d(name, t, 1, n, bf::View1<double>(vd::dr_prop.data(), n));
}

// One branch per selector. Where a single file is written, its row carries the counter and write
// advances it; where several files must share a number, the branch advances the counter itself and
// gives its rows a null one.
void property_group(int selector, std::string_view t) {
    std::string index;
    // Returns a fill, not values: the copy into dprop happens when write calls it, so nothing is
    // copied for a file that is switched off. The array is captured by pointer and must outlive
    // the call.
    const auto nodal_r4 = [](const rt::Array<double>& a, int n) {
        return [p = &a, n] { return rounded(n, [p](int j) { return (*p)(j); }); };
    };
    if (selector == vd::matrix_porosity) {
        write({"porosity_pm", &vd::ippor, "o.por_pm.", " Saving porosities", "", "1"}, true, t,
              nodal_r4(vd::nodal_por, vd::nn), index);
    } else if (selector == vd::reaction_rate) {
        write(
            {"rate_pm", &vd::ipreac, "o.rate_pm.", " Saving reaction rates", "", "N * M^-1 * T^-1"}, true, t,
            [] {
                // The fracture rate is added only when fractures exist; otherwise nodal_reac_ratef
                // is not read at all.
                return rounded(vd::nn, [](int j) {
                    return vd::fractures ? vd::nodal_reac_rate(j) + vd::nodal_reac_ratef(j)
                                         : vd::nodal_reac_rate(j);
                });
            },
            index);
    } else if (selector == vd::hydraulic_cond) {
        // The mean over the elements that hold the node, each element counted once per node it has.
        std::vector<double> sx, sy, sz;
        std::vector<int> count;
        // The vectors report a failed allocation by an exception, which is turned here into the
        // nonzero status that check_alloc takes. They have nn + 1 places so that 1-based node
        // numbers index them directly; place 0 stays unused.
        try {
            sx.assign(vd::nn + 1, 0.0), sy.assign(vd::nn + 1, 0.0), sz.assign(vd::nn + 1, 0.0);
            count.assign(vd::nn + 1, 0);
        } catch (const std::bad_alloc&) {
            check_alloc(41, "nodal K arrays");
        }
        // Every element adds its values to each of its nln nodes, and the division follows per
        // file. A node held by three elements with Kxx 1, 2 and 6 gets 9 / 3 = 3; the mean is not
        // weighted by element size.
        for (int e = 1; e <= vd::ne; ++e)
            for (int k = 1; k <= vd::nln; ++k) {
                const int n = vd::in(k, e);
                sx[n] += vd::el_kxx(e), sy[n] += vd::el_kyy(e), sz[n] += vd::el_kzz(e);
                ++count[n];
            }
        frame::announce(" Saving hydraulic conductivities");
        // Advanced once for all three files, so the x, y and z parts of one output time carry the
        // same number.
        index = frame::advance(vd::ipcond);
        const std::pair<const char*, std::vector<double>*> parts[] = {
            {"o.kxx.", &sx}, {"o.kyy.", &sy}, {"o.kzz.", &sz}};
        // dprop is refilled for each direction, which works because each file is written before
        // the next pass starts.
        for (const auto& [stem, sum] : parts) {
            // A node that no element holds (none in a sound mesh) gets 0 rather than 0 / 0.
            for (int n = 1; n <= vd::nn; ++n)
                vd::dprop(n) = count[n] > 0 ? static_cast<float>((*sum)[n] / count[n]) : 0.0f;
            bf::write_r4_1d(frame::filename(stem, index), t, 1, vd::nn,
                            bf::View1<float>(vd::dprop.data(), vd::nn));
        }
    } else if (selector == vd::fluid_dens) {
        // With an empty variable, write asks no switch and makes no counter check;
        // outputfluiddensity() alone decides, and ipdens moves only when it returns true.
        write(
            {"", &vd::ipdens, "o.fluid_density_pm.", " Saving fluid densities", "", "M * L^-3"},
            outputfluiddensity(), t,
            [] {
                // With irelconc below 1 the stored densities are written. Otherwise density is
                // linear in the concentration of that species: with cmax = 10, gamdens = 0.02 and
                // a concentration of 5 the node gets 1.01 * rho.
                if (vd::irelconc < 1) return doubles(vd::nn, [](int j) { return vd::rhof(j); });
                // Start of the species' block in cnew: irelconc = 2 and nunk = 500 give b = 500.
                // The cast keeps the product in 64 bits.
                const std::int64_t b = static_cast<std::int64_t>(vd::irelconc - 1) * vd::nunk;
                return doubles(vd::nn, [b](int j) {
                    return (vd::cnew(b + j) * vd::gamdens / vd::cmax + 1.0) * vd::rho;
                });
            },
            index);
    } else if (selector == vd::por_change) {
        write({"absolute_por_change", &vd::ipchangep, "o.absolute_por_change.", " Saving porosity changes",
               "", "1"},
              true, t, nodal_r4(vd::abs_por_change, vd::nn), index);
    } else if (selector == vd::kii_change) {
        // The switch and the counter are handled here because three files share them. The rows
        // below carry neither, so write does not count again, and their empty messages leave one
        // line on the screen for all three.
        if (!listedenabled("absolute_k_change")) return;
        index = frame::advance(outputcounter("absolute_k_change"));
        frame::announce(" Saving hydraulic conductivity changes");
        const std::pair<const char*, const rt::Array<double>*> parts[] = {
            {"o.absolute_kxx_change.", &vd::nodal_abs_kxx_change},
            {"o.absolute_kyy_change.", &vd::nodal_abs_kyy_change},
            {"o.absolute_kzz_change.", &vd::nodal_abs_kzz_change}};
        for (const auto& [stem, a] : parts)
            write({"", nullptr, stem, "", "", "L * T^-1"}, true, t, nodal_r4(*a, vd::nn), index);
    } else if (selector == vd::ap_change) {
        write({"absolute_ap_change", &vd::ipchangeap, "o.absolute_ap_change.",
               " Saving fracture aperture changes", "", "L"},
              true, t, nodal_r4(vd::abs_ap_change, vd::nn), index);
    } else if (selector == vd::permafrost) {
        // Element values, hence location 5. The fracture file hangs on this one: it takes the same
        // index text and is skipped when permafrost_pm is off.
        if (write(
                {"permafrost_pm", &vd::ipperm, "o.permafrost_pm.", " Saving permafrost", "", "L * T^-1", 5},
                true, t,
                [] {
                    // Needed because the loop sets only the elements listed in jperm, while all ne
                    // values are written; the rest must read 0 and not what an earlier file left
                    // in the buffer.
                    vd::dprop.fill(0.0f);
                    for (int k = 1; k <= vd::num_perm_elems; ++k) {
                        const int e = vd::jperm(k);
                        const double k0 = vd::perm_k_init(1, k);
                        // The share of the way from the initial value k0 to perm_k(1) that the
                        // element has gone: k0 = 10, perm_k(1) = 2 and kxx = 4 give 6 / 8 = 0.75.
                        // It is 0 while kxx equals k0 and 1 once it reaches perm_k(1).
                        vd::dprop(e) = static_cast<float>((k0 - vd::kxx(e)) / (k0 - vd::perm_k(1)));
                    }
                    return frame::dp(vd::ne);
                },
                index))
            write(
                {"", nullptr, "o.permafrost_frac.", "", "", "L * T^-1", 5}, vd::fractures, t,
                [] {
                    // The fracture file holds a flag and not a share: any nonzero entry becomes 1.
                    vd::dprop.fill(0.0f);
                    for (int j = 1; j <= vd::nfe; ++j)
                        vd::dprop(j) = vd::permafrost_frac_element(j) != 0 ? 1.0f : 0.0f;
                    return frame::dp(vd::nfe);
                },
                index);
    } else if (selector == vd::nprop_ice_sat) {
        write(
            {"ice_sat_pm", &vd::ipicesat, "o.ice_sat_pm.", " Saving pm ice saturation", "", "1"}, true, t,
            [] {
                vd::dprop.fill(0.0f);
                return rounded(vd::nn, [](int j) { return vd::nodal_ice_sat(j); });
            },
            index);
    } else if (selector == vd::nprop_temp_pm) {
        // Asked here as well as in write, so that the temperature unit setting below is not
        // touched when the file is off.
        if (!listedenabled("freeze_thaw_temp_pm")) return;
        // Has to come before write, which parses the unit text "K" for the catalogue line.
        unitsparsermod::settempunitstoc();
        write(
            {"freeze_thaw_temp_pm", &vd::iptemppm, "o.freeze_thaw_temp_pm.", " Saving pm temperature", "",
             "K"},
            true, t, [] { return frame::direct(vd::temperature_pm, vd::nn); }, index);
    } else if (selector == vd::nprop_ice_sat_dual) {
        // Named with the index of the porous-medium file just written; the counter stays.
        index = vd::outputtimeindex(outputcounter("ice_sat_pm"));
        // Shares the switch of the porous-medium file. The null counter leaves the index text made
        // above in use and also skips the counter check in write.
        write(
            {"ice_sat_pm", nullptr, "o.ice_sat_dual.", " Saving dual ice saturation", "", "1"},
            vd::dual_continuum && !vd::no_freezing_dual && vd::dual_freezing_by_pm_temperature, t,
            [] {
                vd::dprop.fill(0.0f);
                return rounded(vd::nndual, [](int j) { return vd::nodal_ice_sat_dual(j); });
            },
            index);
    } else if (selector == vd::nodal_compaction) {
        write({"compact_pm", &vd::ipcompaction, "o.compact_pm.", " Saving compactions", "", "L"}, true, t,
              nodal_r4(vd::compaction, vd::nn), index);
    } else if (selector == vd::timevarying_topo) {
        // Up to three files share one number, so the switch and the counter are handled once here
        // and the rows have neither.
        if (!listedenabled("time_varying_topo")) return;
        index = frame::advance(outputcounter("time_varying_topo"));
        write(
            {"", nullptr, "o.tvtopo_pm.", "", "", "L"}, true, t, [] { return frame::direct(vd::z, vd::nn); },
            index);
        write(
            {"", nullptr, "o.tvtopo_olf.", "", "", "L"}, vd::overland_flow, t,
            [] {
                // The elevation of an overland node is that of the porous-medium node it is linked
                // to. The larger of the two counts covers own and shared overland nodes alike.
                return doubles(std::max(vd::nnolf, vd::nnolf_shared),
                               [](int j) { return vd::z(vd::link_olf2pm(j)); });
            },
            index);
        // Integer values per element, taken straight from iprop. The dimension is empty, so the
        // catalogue line carries no unit.
        write(
            {"", nullptr, "o.tvtopo_zone_pm.", "", "", "", 5}, vd::gotvtopoupdatezone, t,
            [] { return frame::direct(vd::iprop, vd::ne); }, index);
    }
}

}  // namespace tnw::save_nprop
