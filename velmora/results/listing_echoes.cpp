// Echoes of nodal results into the listing file, written after the matching result file when the
// model asks for them (vr_data::echo_to_output).
#include "velmora/results/listing_echoes.h"

#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/save_nprop.h"

namespace tnw::listing_echoes {

namespace vd = vr_data;

namespace {

// Pairs j, value(j) in form A over the unknowns first..last.
void range_pairs(int unit, int first, int last, const std::function<double(int)>& value) {
    // echo_pairs counts positions from 1, and both functions turn a position into an unknown
    // number: for 101 to 104 the count is 4 and position 1 prints and evaluates unknown 101. A
    // range with last = first - 1 has count 0 and gives an empty line. value may be captured by
    // reference because echo_pairs is done with it before this returns.
    echo_pairs(
        unit, PairForm::a, last - first + 1, [first](int i) { return first + i - 1; },
        [first, &value](int i) { return value(first + i - 1); });
}

void blank(int unit) {
    rt::write_list(unit, " ");
}

// Pairs i, value(i) in form B, i = 1..count.
void numbered_pairs(int unit, int count, const std::function<double(int)>& value) {
    // The printed number is the position in the block, so numbering starts again at 1 in each
    // domain, unlike in range_pairs.
    echo_pairs(
        unit, PairForm::b, count, [](int i) { return i; }, value);
}

// A title with the species number in 4 characters and the first 20 characters of its name.
void titled(int unit, const char* title, int k, const std::string& name) {
    rt::write_line(unit, rt::fmt("(A,I4,A,A20)", title, k, " : ", rt::padded(name, 20)));
}

}  // namespace

void echo_pairs(int unit, PairForm form, int count, const std::function<int(int)>& number,
                const std::function<double(int)>& value) {
    const char* pair = form == PairForm::a ? "(1X,I0,1X,1X,E18.9E3)" : "(1X,1X,I0,1X,1X,E18.9E3)";
    if (count <= 0) {
        rt::write_line(unit, "");
        return;
    }
    std::string line;
    for (int i = 1; i <= count; ++i) {
        line += rt::fmt(pair, number(i), value(i));
        // A line goes out after every fourth pair and after the last one, so 6 pairs give a line
        // of four and a line of two.
        if (i % 4 == 0 || i == count) {
            rt::write_line(unit, line);
            line.clear();
        }
    }
}

// In a saturated run the solution value is printed as it is; otherwise the elevation of the
// matching porous-medium node is added to it. The unknowns lie in the order porous medium, dual,
// overland, fracture, so a domain's local node number is the unknown number less the sizes of the
// domains before it.
void echo_heads(int unit, bool steady) {
    blank(unit);
    if (steady)
        rt::write_list(unit, "Nodal hydraulic heads, steady-state");
    else
        rt::write_list(unit, "Nodal hydraulic heads, time: ", vd::sim_time);

    const auto h = [](int j) { return vd::hnew(j); };
    if (vd::saturated) {
        range_pairs(unit, vd::pm_s, vd::pm_e, h);
        if (vd::dual_continuum) {
            rt::write_list(unit, steady ? "Results for dual nodes" : "Nodal hydraulic heads - dual nodes");
            range_pairs(unit, vd::dual_s, vd::dual_e, h);
            rt::write_list(unit, "Water transfer rate - dual nodes");
            // The exchange flux is indexed by the local dual node, hence the subtraction of nn,
            // while the printed number remains that of the unknown.
            range_pairs(unit, vd::dual_s, vd::dual_e, [](int j) { return vd::flexch_flux(j - vd::nn); });
        }
        if (vd::fractures && vd::frac_scheme == 1) {
            rt::write_list(unit, "Results for dual fracture nodes");
            range_pairs(unit, vd::frac_s, vd::frac_e, h);
            rt::write_list(unit, "Water transfer rate fracture/subsurface");
            // Dividing by the leakage area turns the flux into a rate per unit area. Both arrays
            // are indexed by the unknown number, so no offset is taken off.
            range_pairs(unit, vd::frac_s, vd::frac_e,
                        [](int j) { return vd::frac_leakage_flux(j) / vd::frac_leakage_area(j); });
        }
        return;
    }

    // Porous-medium unknowns come first, so the unknown number serves directly as the node number
    // for the elevation.
    range_pairs(unit, vd::pm_s, vd::pm_e, [](int j) { return vd::hnew(j) + vd::elev(j); });
    if (vd::dual_continuum) {
        rt::write_list(unit, "Nodal hydraulic heads - dual nodes");
        range_pairs(unit, vd::dual_s, vd::dual_e,
                    [](int j) { return vd::hnew(j) + vd::elev(vd::link_d2pm(j - vd::nn)); });
        rt::write_list(unit, "Water transfer rate - dual nodes");
        range_pairs(unit, vd::dual_s, vd::dual_e, [](int j) { return vd::flexch_flux(j - vd::nn); });
    }
    if (vd::olf_scheme == 1) {
        rt::write_list(unit, "Nodal hydraulic heads - overland nodes");
        // With nn = 100 and nndual = 100, unknown 205 is overland node 5, and link_olf2pm gives
        // the porous-medium node whose elevation is added.
        range_pairs(unit, vd::olf_s, vd::olf_e,
                    [](int j) { return vd::hnew(j) + vd::elev(vd::link_olf2pm(j - vd::nn - vd::nndual)); });
    }
    if ((steady || vd::fractures) && vd::frac_scheme == 1) {
        rt::write_list(unit, "Nodal hydraulic heads - fracture nodes");
        // Fracture nodes follow the overland nodes, so nnolf is taken off as well before the link
        // is looked up.
        range_pairs(unit, vd::frac_s, vd::frac_e, [](int j) {
            return vd::hnew(j) + vd::elev(vd::link_frac2pm(j - vd::nn - vd::nndual - vd::nnolf));
        });
    }
}

void echo_compaction(int unit) {
    blank(unit);
    // The title follows the model's own steady-state flag here, whereas echo_heads is told by its
    // caller.
    if (vd::steady_state)
        rt::write_list(unit, "Nodal compaction, steady-state");
    else
        rt::write_list(unit, "Nodal compaction, time: ", vd::sim_time);
    range_pairs(unit, vd::pm_s, vd::pm_e, [](int j) { return vd::compaction(j); });
}

}  // namespace tnw::listing_echoes

namespace tnw::listing_echoes {

void echo_concentrations(int unit, int k) {
    // cnew holds the species one after another, nunk values each: with nunk = 1000, species 3
    // starts after b = 2000 and its node 5 is entry 2005. The cast comes before the multiplication
    // so that a large model does not overflow int.
    const std::int64_t b = static_cast<std::int64_t>(k - 1) * vd::nunk;
    const std::string& name = vd::spname(k);
    // The allocation test must come first, as is_colloid may not exist in a run without colloids.
    const bool colloid = vd::is_colloid.allocated() && vd::is_colloid(k) != 0;
    // Returns a function that reads entry start + i of the array. It keeps a pointer, so the array
    // is not copied and must outlive the echo; the arrays passed below belong to vr_data.
    const auto block = [&](const rt::Array<double>& a, std::int64_t start) {
        return [p = &a, start](int i) { return (*p)(start + i); };
    };

    blank(unit);
    titled(unit, " Nodal concentrations, species", k, name);
    numbered_pairs(unit, vd::nn, block(vd::cnew, b));
    if (vd::dual_porosity) {
        blank(unit);
        rt::write_list(unit, " Immobile zone nodal concentrations, species ", k);
        numbered_pairs(unit, vd::nn, block(vd::cimnew, b));
    }
    if (colloid) {
        blank(unit);
        titled(unit, " Nodal porous medium solid phase colloid, species ", k, name);
        numbered_pairs(unit, vd::nn, [k](int i) { return vd::csolid(i, k); });
    }
    if (vd::isotope_fractionation) {
        blank(unit);
        rt::write_list(unit, " Rock phase nodal concentrations, species ", k);
        // The rock phase values are read from cimnew, the same array that serves the immobile zone
        // above.
        numbered_pairs(unit, vd::nn, block(vd::cimnew, b));
    }
    if (vd::simulate_redox_capacity) {
        blank(unit);
        rt::write_list(unit, " Nodal redox capacity, species ", k);
        numbered_pairs(unit, vd::nn, block(vd::redox_capacity_nodal, b));
    }
    if (vd::dual_continuum) {
        blank(unit);
        titled(unit, " Dual nodal concentrations, species", k, name);
        // The dual values of the species lie directly behind its nn porous-medium values.
        numbered_pairs(unit, vd::nndual, block(vd::cnew, b + vd::nn));
        if (colloid) {
            blank(unit);
            titled(unit, " Nodal dual medium solid phase colloid, species ", k, name);
            numbered_pairs(unit, vd::nn, [k](int i) { return vd::csolid_dual(i, k); });
        }
        blank(unit);
        titled(unit, "Solute transfer rate, species", k, name);
        // This block prints unknown numbers from nn + 1 on, whereas the concentrations above are
        // numbered from 1. solute_exchange takes the local dual node, so nn is taken off again.
        range_pairs(unit, vd::nn + 1, vd::nn + vd::nndual,
                    [k](int j) { return save_nprop::solute_exchange(k, j - vd::nn); });
    }
    if (vd::overland_flow && vd::olf_scheme == 1) {
        blank(unit);
        titled(unit, " Surface nodes concentrations, species", k, name);
        numbered_pairs(unit, vd::nnolf, block(vd::cnew, b + vd::nn + vd::nndual));
    }
    if (vd::fractures && vd::frac_scheme == 1) {
        blank(unit);
        titled(unit, " Fracture nodes concentrations, species", k, name);
        // With nn = 100, nndual = 0 and nnolf = 20, the first fracture value of the species is
        // entry b + 121.
        numbered_pairs(unit, vd::nnfrac, block(vd::cnew, b + vd::nn + vd::nndual + vd::nnolf));
    }
}

void echo_chemical(int unit, int m) {
    blank(unit);
    titled(unit, " Nodal concentrations, chemical species", m, vd::cname(m));
    // chemc holds nn values per component, not nunk, because it covers the porous-medium nodes
    // alone. The index is formed in 64 bits here too.
    numbered_pairs(unit, vd::nn,
                   [m](int i) { return vd::chemc(static_cast<std::int64_t>(m - 1) * vd::nn + i); });
}

}  // namespace tnw::listing_echoes
