// The check of the flow and transport parameters at the start of set-up: every value no physical
// model can have is listed with what it is and where, and the run stops with one input error.
#include "velmora/setup/parameter_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/raster/raster.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Findings beyond this many are counted, not listed.
constexpr std::size_t max_listed = 40;

std::string value_text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// No unit system makes a head, a conductivity, a storage, a rate or a coefficient of this size
// meaningful, and their products and differences overflow the assembly; a time of this size marks
// the row of a steady result in the series files.
constexpr double max_magnitude = 1.0e20;

// Finite, at least lo and at most max_magnitude.
bool bounded(double v, double lo) {
    return v >= lo && v <= max_magnitude;
}

struct Findings {
    std::vector<std::string> lines;
    std::size_t count = 0;
    void add(const std::string& line) {
        if (count++ < max_listed) lines.push_back(line);
    }
};

// The porous-medium zones that an active element uses (index 1..nzones_prop).
std::vector<bool> zones_in_use() {
    std::vector<bool> used(static_cast<std::size_t>(std::max(vd::nzones_prop, 0)) + 1, false);
    if (!vd::iprop.allocated()) return used;
    for (std::int64_t e = vd::iprop.lbound(); e <= vd::iprop.ubound(); ++e) {
        if (vd::inactive.allocated() && e >= vd::inactive.lbound() && e <= vd::inactive.ubound() &&
            vd::inactive(e))
            continue;
        const int z = vd::iprop(e);
        if (z >= 1 && z <= vd::nzones_prop) used[static_cast<std::size_t>(z)] = true;
    }
    return used;
}

bool element_active(std::int64_t e) {
    return !(vd::inactive.allocated() && e >= vd::inactive.lbound() && e <= vd::inactive.ubound() &&
             vd::inactive(e));
}

bool in_use(const std::vector<bool>& used, std::int64_t i) {
    return i >= 1 && i < static_cast<std::int64_t>(used.size()) && used[static_cast<std::size_t>(i)];
}

// Visits the indices lo..hi of a property given by zone (the zones in use) or by element (the
// active elements), with the text naming the entry.
template <class F>
void each_index(std::int64_t lo, std::int64_t hi, bool by_element, const std::vector<bool>& used, F&& f) {
    for (std::int64_t i = lo; i <= hi; ++i) {
        if (by_element ? !element_active(i) : !in_use(used, i)) continue;
        f(i, (by_element ? "element " : "zone ") + std::to_string(i));
    }
}

template <class A, class F>
void each_entry(const A& a, bool by_element, const std::vector<bool>& used, F&& f) {
    if (!a.allocated()) return;
    each_index(a.lbound(), a.ubound(), by_element, used,
               [&](std::int64_t i, const std::string& where) { f(static_cast<double>(a(i)), where); });
}

// The file a zoned or element-wise property comes from: the general model file, or the element
// file of the porous medium (entries 1..ne) or, when there is one, of the dual continuum (entries
// after ne).
std::string property_file(bool by_element, std::int64_t i, const char* pm_stem,
                          const char* dual_stem = nullptr) {
    if (!by_element) return modelarchive::model_file_name("o.gen");
    return modelarchive::model_file_name(std::string(i > vd::ne && dual_stem ? dual_stem : pm_stem) +
                                         vd::outputtimeindex(1));
}

void conductivities(Findings& out, const std::vector<bool>& used) {
    const struct {
        const rt::Array<double>* a;
        const char* name;
        bool diagonal;
    } parts[] = {{&vd::kxx, "kxx", true},  {&vd::kyy, "kyy", true},  {&vd::kzz, "kzz", true},
                 {&vd::kxy, "kxy", false}, {&vd::kyz, "kyz", false}, {&vd::kzx, "kzx", false}};
    for (const auto& p : parts) {
        if (!p.diagonal && !vd::kxterms) continue;
        if (!p.a->allocated()) continue;
        each_index(
            p.a->lbound(), p.a->ubound(), vd::k_variable, used,
            [&](std::int64_t i, const std::string& where) {
                // A zero component is an anisotropy; an off-diagonal component may be negative.
                const double v = (*p.a)(i);
                if (!bounded(p.diagonal ? v : std::fabs(v), 0.0))
                    out.add(std::string("Hydraulic conductivity ") + p.name + " of " + where + " is " +
                            value_text(v) + " in file " +
                            property_file(vd::k_variable, i, "o.ElemK_pm.", "o.ElemK_dual.") +
                            (p.diagonal ? ": it must be at least 0 and at most " + value_text(max_magnitude)
                                        : ": it must be between " + value_text(-max_magnitude) + " and " +
                                              value_text(max_magnitude)) +
                            ".");
            });
    }
}

// A zone (or element) that conducts in no direction leaves the nodes it alone surrounds without
// any flow equation: the heads there follow round-off. An impermeable matrix is meant as such: its
// flow is not solved.
void conductive_everywhere(Findings& out, const std::vector<bool>& used) {
    if (vd::impmat || !vd::kxx.allocated() || !vd::kyy.allocated() || !vd::kzz.allocated()) return;
    const std::int64_t hi = std::min({vd::kxx.ubound(), vd::kyy.ubound(), vd::kzz.ubound()});
    each_index(vd::kxx.lbound(), hi, vd::k_variable, used, [&](std::int64_t i, const std::string& where) {
        if (vd::kxx(i) == 0.0 && vd::kyy(i) == 0.0 && vd::kzz(i) == 0.0)
            out.add("Hydraulic conductivity of " + where +
                    " is 0 in every direction: at least one of kxx, kyy and kzz must be greater than 0.");
    });
}

void storage_terms(Findings& out, const std::vector<bool>& used) {
    each_entry(vd::por, vd::por_variable, used, [&](double v, const std::string& where) {
        if (!(v > 0.0 && v <= 1.0))
            out.add("Porosity of " + where + " is " + value_text(v) +
                    ": it must be greater than 0 and at most 1.");
    });
    if (!vd::stor.allocated()) return;
    each_index(vd::stor.lbound(), vd::stor.ubound(), vd::stor_variable, used,
               [&](std::int64_t i, const std::string& where) {
                   if (!bounded(vd::stor(i), 0.0))
                       out.add("Specific storage of " + where + " is " + value_text(vd::stor(i)) +
                               " in file " + property_file(vd::stor_variable, i, "o.ElemStor_pm.") +
                               ": it must be at least 0 and at most " + value_text(max_magnitude) + ".");
               });
}

void unsaturated_functions(Findings& out, const std::vector<bool>& used) {
    if (vd::saturated || !vd::mprops_unsat_type.allocated()) return;
    for (int z = 1; z < static_cast<int>(used.size()); ++z) {
        if (!used[static_cast<std::size_t>(z)] || z > vd::mprops_unsat_type.ubound()) continue;
        const std::string where = "zone " + std::to_string(z);
        if (vd::mprops_unsat_type(z) != unsat::functions) continue;
        if (vd::swr.allocated() && z <= vd::swr.ubound() && !(vd::swr(z) >= 0.0 && vd::swr(z) < 1.0))
            out.add("Residual saturation of " + where + " is " + value_text(vd::swr(z)) +
                    ": it must be at least 0 and less than 1.");
        const bool van_genuchten =
            vd::unsat_functype.allocated() && z <= vd::unsat_functype.ubound() && vd::unsat_functype(z) == 0;
        if (!van_genuchten) continue;
        if (vd::alpha.allocated() && z <= vd::alpha.ubound() &&
            !(vd::alpha(z) > 0.0 && std::isfinite(vd::alpha(z))))
            out.add("Van Genuchten alpha of " + where + " is " + value_text(vd::alpha(z)) +
                    ": it must be greater than 0.");
        if (vd::beta.allocated() && z <= vd::beta.ubound() &&
            !(vd::beta(z) > 1.0 && std::isfinite(vd::beta(z))))
            out.add("Van Genuchten n of " + where + " is " + value_text(vd::beta(z)) +
                    ": it must be greater than 1.");
    }
}

// A tabulated zone (unsat::tables) is looked up in both of its tables, which need a row at
// least: in the porous medium (zones in use), at the dual-continuum interface and in fractures.
void unsaturated_tables(Findings& out, const std::vector<bool>& used) {
    if (vd::saturated) return;
    const auto rows = [](const rt::Array<int>& n, int z) {
        return n.allocated() && z <= n.ubound() ? n(z) : 0;
    };
    // Every saturation of a table lies in 0..1.
    const auto saturations = [&](const char* table, const rt::Array2<double>& sw, int n,
                                 const std::string& where, int z) {
        if (!sw.allocated() || z < sw.lbound(2) || z > sw.ubound(2)) return;
        for (int j = 1; j <= n && j <= sw.ubound(1); ++j)
            if (!(sw(j, z) >= 0.0 && sw(j, z) <= 1.0))
                out.add("Saturation of row " + std::to_string(j) + " of the " + table + " table of " + where +
                        " is " + value_text(sw(j, z)) + " in file " + modelarchive::model_file_name("o.gen") +
                        ": it must be between 0 and 1.");
    };
    const auto check = [&](const rt::Array<int>& type, const rt::Array<int>& np, const rt::Array<int>& nk,
                           const rt::Array2<double>& psw, const rt::Array2<double>& ksw,
                           const std::string& where, int z) {
        if (!type.allocated() || z > type.ubound() || type(z) != unsat::tables) return;
        if (rows(np, z) < 1)
            out.add("Pressure-saturation table of " + where +
                    " has no rows: a tabulated zone needs at least one.");
        if (rows(nk, z) < 1)
            out.add("Saturation-permeability table of " + where +
                    " has no rows: a tabulated zone needs at least one.");
        saturations("pressure-saturation", psw, rows(np, z), where, z);
        saturations("saturation-permeability", ksw, rows(nk, z), where, z);
    };
    for (int z = 1; z < static_cast<int>(used.size()); ++z)
        if (used[static_cast<std::size_t>(z)])
            check(vd::mprops_unsat_type, vd::npstab_size, vd::nsktab_size, vd::pstab_sw, vd::sktab_sw,
                  "zone " + std::to_string(z), z);
    if (vd::dual_continuum)
        for (int z = 1; z <= vd::nzones_prop_dual; ++z)
            check(vd::dprops_int_unsat_type, vd::npstab_sizeint, vd::nsktab_sizeint, vd::pstab_swint,
                  vd::sktab_swint, "the dual-continuum interface of zone " + std::to_string(z), z);
    if (vd::fractures)
        for (int z = 1; z <= vd::nfrac_id; ++z)
            check(vd::fprops_unsat_type, vd::npstab_sizef, vd::nsktab_sizef, vd::pstab_swf, vd::sktab_swf,
                  "fracture zone " + std::to_string(z), z);
}

void initial_heads(Findings& out) {
    // A continued run takes its heads from the restart state.
    if (vd::restart_sim >= 2 || !vd::hold.allocated()) return;
    const std::string file =
        vd::krestar ? rt::rtrim(vd::flow_restart_file_name) : modelarchive::model_file_name("o.hi");
    const std::int64_t last = std::min<std::int64_t>(vd::hold.ubound(), vd::nunk);
    for (std::int64_t i = vd::hold.lbound(); i <= last; ++i)
        if (!(std::abs(vd::hold(i)) <= max_magnitude))
            out.add("Initial head of unknown " + std::to_string(i) + " is " + value_text(vd::hold(i)) +
                    ", outside " + value_text(-max_magnitude) + ".." + value_text(max_magnitude) +
                    ", in file " + file + ".");
}

std::string name_of(int i) {
    using namespace bc_data;
    std::string s = "Boundary condition " + std::to_string(i);
    if (bc_name.allocated() && i <= bc_name.ubound()) {
        std::string n = bc_name(i);
        while (!n.empty() && n.back() == ' ') n.pop_back();
        if (!n.empty()) s += " (" + n + ")";
    }
    return s;
}

void boundary_values(Findings& out) {
    using namespace bc_data;
    auto panel = [&](const rt::Array2<double>& a, int p, int i, const char* what) {
        if (!a.allocated() || p > a.ubound(1) || i > a.ubound(2)) return;
        if (!std::isfinite(a(p, i)))
            out.add(name_of(i) + ": " + what + " of panel " + std::to_string(p) + " is " +
                    value_text(a(p, i)) + ".");
    };
    for (int i = 1; i <= nbc; ++i) {
        const int n = bc_npanel.allocated() && i <= bc_npanel.ubound() ? bc_npanel(i) : 0;
        for (int p = 1; p <= n; ++p) {
            panel(bc_time, p, i, "time");
            panel(bc_val, p, i, "value");
            panel(bc_val2, p, i, "second value");
        }
        for (auto* tables : {&bc_tvtab1, &bc_tvtab2, &bc_tvscalefactor}) {
            if (!tables->allocated() || i > tables->ubound()) continue;
            const auto& t = (*tables)(i);
            for (int k = 1; k <= t.n && k <= t.pairs.ubound(); ++k)
                if (!std::isfinite(t.pairs(k).time) || !std::isfinite(t.pairs(k).value))
                    out.add(name_of(i) + ": time table entry " + std::to_string(k) + " is (" +
                            value_text(t.pairs(k).time) + ", " + value_text(t.pairs(k).value) + ").");
        }
    }
}

// The target and output times are finite; where the run steps through them (stepped), they lie from
// the start of the run on and below the time that marks a steady result's row.
void run_times(Findings& out, const rt::Array<double>& times, int count, const char* what, bool stepped) {
    if (!times.allocated()) return;
    const std::string file = modelarchive::model_file_name("o.gen");
    const int n = static_cast<int>(std::min<std::int64_t>(count, times.ubound()));
    for (int i = 1; i <= n; ++i) {
        const double t = times(i);
        if (!std::isfinite(t)) {
            out.add(std::string(what) + " " + std::to_string(i) + " in " + file + " is " + value_text(t) +
                    ".");
        } else if (stepped && !(t >= vd::tinit && t < max_magnitude)) {
            out.add(std::string(what) + " " + std::to_string(i) + " in " + file + " is " + value_text(t) +
                    ": it must lie from the start time " + value_text(vd::tinit) + " on and below " +
                    value_text(max_magnitude) + ".");
        }
    }
}

void target_times(Findings& out) {
    // A steady flow run without transport steps through no target or output time.
    const bool stepped = !vd::steady_state || vd::transport;
    run_times(out, vd::output_time, vd::nts_out, "Output time", stepped);
    run_times(out, vd::target_time, vd::nts, "Target time", stepped);
    if (!vd::target_time.allocated()) return;
    const std::string file = modelarchive::model_file_name("o.gen");
    const int n = static_cast<int>(std::min<std::int64_t>(vd::nts, vd::target_time.ubound()));
    for (int i = 1; i <= n; ++i) {
        const double t = vd::target_time(i);
        if (i > 1 && std::isfinite(t) && std::isfinite(vd::target_time(i - 1)) &&
            !(t > vd::target_time(i - 1))) {
            out.add("Target time " + std::to_string(i) + " in " + file + " (" + value_text(t) +
                    ") is not later than target time " + std::to_string(i - 1) + " (" +
                    value_text(vd::target_time(i - 1)) + ").");
        }
    }
}

void adaptive_steps(Findings& out) {
    // The step sizes are given for a transient or transport run with the step control on.
    if (!vd::tcontrol || (vd::steady_state && !vd::transport)) return;
    const std::string file = modelarchive::model_file_name("o.gen");
    // A continued run starts with the step its restart state holds.
    if (vd::restart_sim <= 1 && !(std::isfinite(vd::deltain) && vd::deltain > 0.0))
        out.add("First time step (deltain) in " + file + " is " + value_text(vd::deltain) +
                ": it must be greater than 0.");
    if (!(std::isfinite(vd::deltamin) && vd::deltamin > 0.0))
        out.add("Smallest time step (deltamin) in " + file + " is " + value_text(vd::deltamin) +
                ": it must be greater than 0.");
}

// ---- Transport ----

std::string species_text(int s) {
    std::string t = "species " + std::to_string(s);
    if (vd::spname.allocated() && s >= vd::spname.lbound() && s <= vd::spname.ubound()) {
        const std::string n = rt::rtrim(vd::spname(s));
        if (!n.empty()) t += " (" + n + ")";
    }
    return t;
}

bool is_heat(int s) {
    return s == vd::itemperature || (vd::is_temperature.allocated() && s >= vd::is_temperature.lbound() &&
                                     s <= vd::is_temperature.ubound() && vd::is_temperature(s));
}

std::int64_t columns(const rt::Array2<double>& a) {
    return a.allocated() ? a.ubound(2) : 0;
}

// The zones (index 1..n) that the elements of a domain use; n is bounded by the columns of the
// property array they index.
std::vector<bool> zones_of(const rt::Array<int>& zone_of_element, int zones,
                           const rt::Array2<double>& property) {
    const int n = static_cast<int>(std::min<std::int64_t>(std::max(zones, 0), columns(property)));
    std::vector<bool> used(static_cast<std::size_t>(n) + 1, false);
    if (!zone_of_element.allocated()) return used;
    for (std::int64_t e = zone_of_element.lbound(); e <= zone_of_element.ubound(); ++e) {
        const int z = zone_of_element(e);
        if (z >= 1 && z <= n) used[static_cast<std::size_t>(z)] = true;
    }
    return used;
}

// The material zones in use: the porous-medium zones of the active elements and, with the dual
// continuum, the dual zones (numbered after the porous-medium ones) that those elements carry.
std::vector<bool> material_zones_in_use(const std::vector<bool>& pm_used) {
    const int nz = static_cast<int>(
        std::min<std::int64_t>(std::int64_t{std::max(vd::nzones_prop, 0)} + std::max(vd::nzones_prop_dual, 0),
                               std::max(columns(vd::clambda), columns(vd::dkd))));
    std::vector<bool> used(static_cast<std::size_t>(nz) + 1, false);
    for (std::size_t z = 1; z < pm_used.size() && z < used.size(); ++z) used[z] = pm_used[z];
    if (vd::dual_continuum && vd::iprop_dual.allocated())
        for (std::int64_t e = vd::iprop_dual.lbound(); e <= vd::iprop_dual.ubound(); ++e) {
            const int z = vd::iprop_dual(e);
            if (element_active(e) && z >= 1 && z <= nz) used[static_cast<std::size_t>(z)] = true;
        }
    return used;
}

bool dual_element(std::int64_t e) {
    return vd::dual_continuum && vd::iprop_dual.allocated() && e >= vd::iprop_dual.lbound() &&
           e <= vd::iprop_dual.ubound() && vd::iprop_dual(e) != 0;
}

// Visits the entries (s, k) of a per-species property whose second index is the zone (in use) or,
// by_element, the active element (then e + ne for the dual continuum of element e when dual).
template <class F>
void each_species_entry(const rt::Array2<double>& a, int s, bool by_element, bool dual,
                        const std::vector<bool>& used, F&& f) {
    if (!a.allocated() || s < a.lbound(1) || s > a.ubound(1)) return;
    const std::int64_t hi = a.ubound(2);
    if (!by_element) {
        each_index(a.lbound(2), hi, false, used,
                   [&](std::int64_t k, const std::string& where) { f(a(s, k), where); });
        return;
    }
    for (std::int64_t e = std::max<std::int64_t>(1, a.lbound(2)); e <= std::min<std::int64_t>(vd::ne, hi);
         ++e) {
        if (!element_active(e)) continue;
        f(a(s, e), "element " + std::to_string(e));
        if (dual && dual_element(e) && e + vd::ne <= hi)
            f(a(s, e + vd::ne), "the dual continuum of element " + std::to_string(e));
    }
}

void not_negative(Findings& out, const std::string& what, const std::string& where, double v,
                  const std::string& file = {}) {
    if (!bounded(v, 0.0))
        out.add(what + " of " + where + " is " + value_text(v) + (file.empty() ? "" : " in file " + file) +
                ": it must be at least 0 and at most " + value_text(max_magnitude) + ".");
}

// First-order decay constants and distribution coefficients: a negative decay would make mass,
// a negative distribution coefficient a negative sorbed mass.
void decay_and_sorption(Findings& out, const std::vector<bool>& zones) {
    auto rows = [](const rt::Array2<double>& a) { return a.allocated() ? a.ubound(1) : std::int64_t{0}; };
    const int S = static_cast<int>(std::min<std::int64_t>(
        vd::nspeciesmob, std::max({rows(vd::clambda), rows(vd::dkd), rows(vd::clambda_f), rows(vd::kdfrac),
                                   rows(vd::clambda_o)})));
    const std::vector<bool> frac =
        vd::fractures ? zones_of(vd::ifrac_id_elem, vd::nfrac_id, vd::clambda_f) : std::vector<bool>{};
    const std::vector<bool> olf =
        vd::overland_flow ? zones_of(vd::iolf_id_elem, vd::nzones_oprop, vd::clambda_o) : std::vector<bool>{};
    for (int s = 1; s <= S; ++s) {
        const std::string sp = species_text(s);
        each_species_entry(vd::clambda, s, vd::clambda_variable, true, zones,
                           [&](double v, const std::string& where) {
                               not_negative(out, "Decay constant", sp + " in " + where, v);
                           });
        each_species_entry(vd::dkd, s, vd::kd_rand, false, zones, [&](double v, const std::string& where) {
            not_negative(out, "Distribution coefficient", sp + " in " + where, v);
        });
        each_species_entry(vd::freundlich_coeff, s, false, false, zones,
                           [&](double v, const std::string& where) {
                               not_negative(out, "Freundlich coefficient", sp + " in " + where, v,
                                            modelarchive::model_file_name("o.species"));
                           });
        if (vd::fractures) {
            each_species_entry(vd::clambda_f, s, false, false, frac, [&](double v, const std::string& where) {
                not_negative(out, "Decay constant", sp + " in fracture " + where, v);
            });
            if (vd::kd2rf_frac.allocated() && s <= vd::kd2rf_frac.ubound() && vd::kd2rf_frac(s))
                each_species_entry(
                    vd::kdfrac, s, false, false, frac, [&](double v, const std::string& where) {
                        not_negative(out, "Distribution coefficient", sp + " in fracture " + where, v);
                    });
        }
        if (vd::overland_flow)
            each_species_entry(vd::clambda_o, s, false, false, olf, [&](double v, const std::string& where) {
                not_negative(out, "Decay constant", sp + " in overland " + where, v);
            });
    }
}

// Parents of a decay chain: other species, each passing on a fraction of its decay.
void decay_chains(Findings& out) {
    const int S = vd::nspeciesmob;
    if (!vd::npa.allocated()) return;
    for (int s = 1; s <= S && s <= vd::npa.ubound(); ++s) {
        int n = vd::npa(s);
        if (n <= 0) continue;
        if (vd::kparen.allocated() && s <= vd::kparen.ubound(1))
            n = static_cast<int>(std::min<std::int64_t>(n, vd::kparen.ubound(2)));
        const std::string sp = species_text(s);
        for (int k = 1; k <= n; ++k) {
            const int p = vd::kparen.allocated() && s <= vd::kparen.ubound(1) ? vd::kparen(s, k) : 0;
            if (p == s)
                out.add("Parent " + std::to_string(k) + " of " + sp +
                        " is the species itself: a species cannot decay into itself.");
            else if (p < 1 || p > S)
                out.add("Parent " + std::to_string(k) + " of " + sp + " is species " + std::to_string(p) +
                        ": it must be one of species 1 to " + std::to_string(S) + ".");
            if (vd::aparen.allocated() && s <= vd::aparen.ubound(1) && k <= vd::aparen.ubound(2)) {
                const double f = vd::aparen(s, k);
                if (!(f >= 0.0 && f <= 1.0))
                    out.add("Yield fraction of parent " + std::to_string(k) + " of " + sp + " is " +
                            value_text(f) + ": it must be between 0 and 1.");
            }
        }
    }
}

// The initial concentrations. A negative one is refused in the initial-concentration file; the
// concentration state of an earlier run (a transport restart file) may hold the small undershoots
// its solve left, and is only required to be finite. Temperatures may be negative.
void initial_concentrations(Findings& out) {
    if (vd::restart_sim >= 2 && !vd::krestarc) return;  // taken from the restart state
    const std::string file =
        vd::krestarc ? rt::rtrim(vd::transport_restart_file_name) : modelarchive::model_file_name("o.ci");
    const bool signed_ok = vd::krestarc;
    auto look = [&](const rt::Array<double>& c, std::int64_t count, const char* what, const char* place) {
        if (!c.allocated() || count <= 0) return;
        for (int s = 1; s <= vd::nsptot; ++s) {
            const std::int64_t base = static_cast<std::int64_t>(s - 1) * vd::nunk;
            if (base >= c.ubound()) return;
            for (std::int64_t i = 1; i <= count; ++i) {
                if (base + i > c.ubound()) return;
                const double v = c(base + i);
                if (std::isfinite(v) && (v >= 0.0 || signed_ok || is_heat(s))) continue;
                out.add(std::string(what) + " of " + species_text(s) + " at " + place + std::to_string(i) +
                        " in " + file + " is " + value_text(v) +
                        (std::isfinite(v) ? ": it must not be negative." : "."));
            }
        }
    };
    look(vd::cold, vd::nunk, "Initial concentration", "unknown ");
    if (vd::dual_porosity || vd::isotope_fractionation)
        look(vd::cimold, vd::nn, "Initial immobile-zone concentration", "node ");
}

// The values of the transport boundary zones. A first-type value below -100 marks a panel as not
// set; a flushing zone's value is a rate taken by its magnitude; mass fluxes may take mass out.
void boundary_concentrations(Findings& out) {
    const int S = vd::nspeciesmob;
    auto concentration = [&](const std::string& what, int s, double v, bool signed_ok) {
        if (std::isfinite(v) && (v >= 0.0 || signed_ok || is_heat(s))) return;
        out.add(what + " is " + value_text(v) + (std::isfinite(v) ? ": it must not be negative." : "."));
    };
    auto panel_text = [](const char* kind, int z, int p) {
    // gcc 12 at -O2 takes the move of the sum's short string out of its local buffer for a copy
    // past that buffer's end (a known false positive of its inlined std::string code).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#if !defined(__clang__)  // a warning of gcc only
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
        return std::string(kind) + " zone " + std::to_string(z) + ", panel " + std::to_string(p);
#pragma GCC diagnostic pop
    };
    auto panels = [](const rt::Array<int>& n, int z, const rt::Array3<double>& a) {
        if (!n.allocated() || z > n.ubound() || !a.allocated()) return 0;
        return static_cast<int>(std::min<std::int64_t>(std::max(n(z), 0), a.ubound(2)));
    };
    auto species_in = [&](const rt::Array3<double>& a) {
        return static_cast<int>(std::min<std::int64_t>(S, a.ubound(3)));
    };
    if (vd::nbc1tot > 0 && vd::conc_bc1.allocated())
        for (int z = 1; z <= vd::nbc1_zones && z <= vd::conc_bc1.ubound(1); ++z)
            for (int p = 1; p <= panels(vd::nbc1_conc, z, vd::conc_bc1); ++p)
                for (int s = 1; s <= species_in(vd::conc_bc1); ++s) {
                    const double v = vd::conc_bc1(z, p, s);
                    concentration("First-type concentration of " + species_text(s) + " in " +
                                      panel_text("first-type", z, p),
                                  s, v, v < -100.0);
                }
    if (vd::nbc2tot > 0 && vd::mflux_bc2.allocated())
        for (int z = 1; z <= vd::nbc2_zones && z <= vd::mflux_bc2.ubound(1); ++z)
            for (int p = 1; p <= panels(vd::nbc2_mflux, z, vd::mflux_bc2); ++p)
                for (int s = 1; s <= species_in(vd::mflux_bc2); ++s) {
                    const double v = vd::mflux_bc2(z, p, s);
                    if (!std::isfinite(v))
                        out.add("Mass flux of " + species_text(s) + " in " + panel_text("second-type", z, p) +
                                " is " + value_text(v) + ".");
                    if (is_heat(s) && vd::mflux_temp.allocated() && z <= vd::mflux_temp.ubound(1) &&
                        p <= vd::mflux_temp.ubound(2) && s <= vd::mflux_temp.ubound(3) &&
                        !std::isfinite(vd::mflux_temp(z, p, s)))
                        out.add("Inflow temperature of " + species_text(s) + " in " +
                                panel_text("second-type", z, p) + " is " +
                                value_text(vd::mflux_temp(z, p, s)) + ".");
                }
    if (vd::nbc3tot > 0 && vd::conc_bc3.allocated())
        for (int z = 1; z <= vd::nbc3_zones && z <= vd::conc_bc3.ubound(1); ++z) {
            const bool flushing = vd::flushing.allocated() && z <= vd::flushing.ubound() && vd::flushing(z);
            for (int p = 1; p <= panels(vd::nbc3_conc, z, vd::conc_bc3); ++p)
                for (int s = 1; s <= species_in(vd::conc_bc3); ++s)
                    concentration((flushing ? "Flushing rate of " : "Inflow concentration of ") +
                                      species_text(s) + " in " + panel_text("third-type", z, p),
                                  s, vd::conc_bc3(z, p, s), flushing);
        }
    if (vd::fractures && vd::nbc3frac > 0 && vd::bc3frac_conc.allocated())
        for (int p = 1; p <= vd::bc3frac_npanel && p <= vd::bc3frac_conc.ubound(2); ++p)
            for (int s = 1; s <= S && s <= vd::bc3frac_conc.ubound(1); ++s)
                concentration("Inflow concentration of " + species_text(s) +
                                  " at the fracture edges, panel " + std::to_string(p),
                              s, vd::bc3frac_conc(s, p), false);
}

// The raster values at the nodes of condition i's node list, panel by panel (value sources 3 to 5:
// the x-y, x-z or y-z plane), for every raster that is there and not the no-data name. Each raster
// is loaded over the mesh's box of its plane as the run loads it; a node outside the raster or on a
// no-data pixel is the run's own error when its panel comes.
template <class F>
void raster_panels(int i, int n, int kind, F&& f) {
    using namespace bc_data;
    if (!bc_raster_name.allocated() || i > bc_raster_name.ubound(2) || !bc_nodelist.allocated() ||
        i > bc_nodelist.ubound())
        return;
    const auto& a = vd::meshaabb;
    const std::array<double, 4> box = kind == 3   ? std::array<double, 4>{a[0], a[1], a[2], a[3]}
                                      : kind == 4 ? std::array<double, 4>{a[0], a[1], a[4], a[5]}
                                                  : std::array<double, 4>{a[2], a[3], a[4], a[5]};
    const std::string nodata =
        bc_nodata_raster.allocated() && i <= bc_nodata_raster.ubound() ? rt::rtrim(bc_nodata_raster(i)) : "";
    const bcnodelist& list = bc_nodelist(i);
    for (int p = 1; p <= n && p <= bc_raster_name.ubound(1); ++p) {
        const std::string file = rt::rtrim(bc_raster_name(p, i));
        std::error_code ec;
        if (file.empty() || file == nodata || !std::filesystem::is_regular_file(file, ec)) continue;
        const int band =
            bc_raster_band.allocated() && p <= bc_raster_band.ubound(1) && i <= bc_raster_band.ubound(2)
                ? bc_raster_band(p, i)
                : 1;
        rastermod::RasterType r;
        r.init(file, band, box, vd::raster_retry_timeout);
        const int nodes =
            list.node.allocated() ? static_cast<int>(std::min<std::int64_t>(list.size, list.node.size())) : 0;
        for (int k = 1; k <= nodes; ++k) {
            const int m = list.node(k);
            if (m < 1 || m > vd::x.ubound()) continue;
            const double u = kind == 5 ? vd::y(m) : vd::x(m);
            const double w = kind == 3 ? vd::y(m) : vd::z(m);
            double v = 0.0;
            if (r.getvalue(u, w, false, v) == 0) f(k, p, file, v);
        }
    }
}

// The value each node of condition i's mapping takes from the source values of its data file
// (value source 7), when the file is there: the weighted sum over the node's sources.
template <class F>
void mapped_values(int i, F&& f) {
    using namespace bc_data;
    if (!bc_maptnw.allocated() || i > bc_maptnw.ubound() || !bc_datain_name.allocated() ||
        i > bc_datain_name.ubound())
        return;
    const bcmappingdata& m = bc_maptnw(i);
    const std::string file = rt::rtrim(bc_datain_name(i));
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec) || !m.count.allocated()) return;
    bcmappingdata source;
    source.nvalues = m.nvalues;
    bcmappingdataread(file, source);
    for (int k = 1; k <= m.nnode && k <= m.count.ubound(); ++k) {
        double v = 0.0;
        for (int j = 1; j <= m.count(k); ++j) v += m.weight(k, j) * source.values(m.srcnode(k, j));
        f(k, file, v);
    }
}

// The concentration panels of the nodal mass-flux records given by a concentration (type 38),
// given in the record, in a condition data file, field data file or raster of each panel, or by a
// mapping onto the values of another run. The record acts on every species, so a negative value is
// refused only in a run without a heat species; a panel at the record's no-data value, file or
// raster is skipped in the run, and so is a file not yet written (it is read, and looked at, when
// its panel comes).
void inflow_concentration_records(Findings& out) {
    using namespace bc_data;
    if (!bc_type.allocated()) return;
    const bool heat = vd::itemperature > 0;
    auto at = [](const auto& a, int i) { return a.allocated() && i >= a.lbound() && i <= a.ubound(); };
    auto refused = [&](double v) { return !std::isfinite(v) || (v < 0.0 && !heat); };
    auto finding = [&](int i, const std::string& where, double v) {
        out.add(name_of(i) + ": inflow concentration " + where + " is " + value_text(v) +
                (std::isfinite(v) ? ": it must not be negative." : "."));
    };
    for (int i = 1; i <= nbc && i <= bc_type.ubound(); ++i) {
        if (!at(bc_type, i) || bc_type(i) != bct::nodalmassfluxconc || !at(bc_equation, i) ||
            bc_equation(i) != 2)
            continue;
        if (!at(bc_input_type, i)) continue;
        const int n = at(bc_npanel, i) ? bc_npanel(i) : 0;
        const int kind = bc_input_type(i);
        if (kind == 1) {
            // Non-finite record values are refused with the other conditions' panel values.
            if (heat || !bc_val.allocated() || i > bc_val.ubound(2)) continue;
            for (int p = 1; p <= n && p <= bc_val.ubound(1); ++p) {
                const double v = bc_val(p, i);
                if (v < 0.0 && !(at(bc_nodata_val, i) && v == bc_nodata_val(i)))
                    finding(i, "of panel " + std::to_string(p), v);
            }
            continue;
        }
        if (kind >= 3 && kind <= 5) {
            raster_panels(i, n, kind, [&](int k, int p, const std::string& file, double v) {
                if (refused(v))
                    finding(i,
                            "at node " + std::to_string(k) + " in raster " + file + " (panel " +
                                std::to_string(p) + ")",
                            v);
            });
            continue;
        }
        if (kind == 7) {
            mapped_values(i, [&](int k, const std::string& file, double v) {
                if (refused(v)) finding(i, "at mapped node " + std::to_string(k) + " from " + file, v);
            });
            continue;
        }
        if (kind != 2 && kind != 6) continue;
        if (!bc_file_name.allocated() || i > bc_file_name.ubound(2)) continue;
        const std::string nodata = at(bc_nodata_file, i) ? rt::rtrim(bc_nodata_file(i)) : std::string();
        for (int p = 1; p <= n && p <= bc_file_name.ubound(1); ++p) {
            const std::string file = rt::rtrim(bc_file_name(p, i));
            std::error_code ec;
            if (file.empty() || file == nodata || !std::filesystem::is_regular_file(file, ec)) continue;
            const std::string where = "in " + file + " (panel " + std::to_string(p) + ")";
            auto look = [&](const rt::Array<double>& values, int count, const char* item) {
                for (int k = 1; k <= count && k <= values.ubound(); ++k)
                    if (refused(values(k)))
                        finding(i, std::string(item) + std::to_string(k) + " " + where, values(k));
            };
            if (kind == 2) {
                bcfiledata record;
                bcfileread(bc_type(i), file, record);
                look(record.values, record.n, "value ");
            } else {
                bcfielddata record;
                bcfielddataread(file, record);
                look(record.values, record.n, "of point ");
            }
        }
    }
}

// The density of a relative concentration runs linearly from the reference density at 0 to the
// maximum density at cmax, by which it divides.
void relative_density(Findings& out) {
    if (vd::irelconc <= 0) return;
    const std::string file = modelarchive::model_file_name("o.gen");
    if (!(vd::rhomax > 0.0 && vd::rhomax <= max_magnitude))
        out.add("Maximum fluid density (rhomax) in " + file + " is " + value_text(vd::rhomax) +
                ": it must be greater than 0 and at most " + value_text(max_magnitude) + ".");
    if (!(vd::cmax > 0.0 && vd::cmax <= max_magnitude))
        out.add("Concentration of the maximum fluid density (cmax) in " + file + " is " +
                value_text(vd::cmax) + ": it must be greater than 0 and at most " +
                value_text(max_magnitude) + ".");
}

void time_weighting(Findings& out) {
    if (!(vd::twc >= 0.0 && vd::twc <= 1.0))
        out.add("Time weighting of transport (twc) in " + modelarchive::model_file_name("o.gen") + " is " +
                value_text(vd::twc) + ": it must be between 0 and 1.");
}

void transport_parameters(Findings& out, const std::vector<bool>& pm_used) {
    if (!vd::transport) return;
    decay_and_sorption(out, material_zones_in_use(pm_used));
    decay_chains(out);
    initial_concentrations(out);
    boundary_concentrations(out);
    inflow_concentration_records(out);
    relative_density(out);
    time_weighting(out);
}

}  // namespace

void check_flow_parameters() {
    Findings out;
    const std::vector<bool> used = zones_in_use();
    conductivities(out, used);
    conductive_everywhere(out, used);
    storage_terms(out, used);
    unsaturated_functions(out, used);
    unsaturated_tables(out, used);
    initial_heads(out);
    boundary_values(out);
    target_times(out);
    adaptive_steps(out);
    transport_parameters(out, used);
    if (out.count == 0) return;
    // One finding reads on the heading's line, so that the first line of the report names it.
    std::string text = "Model parameters without physical meaning:";
    if (out.count == 1) {
        text += " " + out.lines.front();
    } else {
        for (const std::string& line : out.lines) text += "\n" + line;
        if (out.count > out.lines.size())
            text += "\n... and " + std::to_string(out.count - out.lines.size()) + " more.";
    }
    input_error(text);
}

}  // namespace tnw
