// The check of the flow parameters at the start of set-up: every value no physical model can have
// is listed with what it is and where, and the run stops with one input error.
#include "velmora/setup/parameter_checks.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/vr_data.h"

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
        if (vd::inactive.allocated() && e >= vd::inactive.lbound() && e <= vd::inactive.ubound() && vd::inactive(e))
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

// Visits the entries of a property given by zone (the zones in use) or by element (the active
// elements), with the text naming the entry.
template <class A, class F>
void each_entry(const A& a, bool by_element, const std::vector<bool>& used, F&& f) {
    if (!a.allocated()) return;
    for (std::int64_t i = a.lbound(); i <= a.ubound(); ++i) {
        if (by_element) {
            if (!element_active(i)) continue;
        } else if (i < 1 || i >= static_cast<std::int64_t>(used.size()) || !used[static_cast<std::size_t>(i)]) {
            continue;
        }
        f(static_cast<double>(a(i)), (by_element ? "element " : "zone ") + std::to_string(i));
    }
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
        each_entry(*p.a, vd::k_variable, used, [&](double v, const std::string& where) {
            // A zero component is an anisotropy; an off-diagonal component may be negative.
            if (!std::isfinite(v) || (p.diagonal && v < 0.0))
                out.add(std::string("Hydraulic conductivity ") + p.name + " of " + where + " is " + value_text(v) +
                        (p.diagonal ? ": it must be finite and not negative." : ": it must be finite."));
        });
    }
}

void storage_terms(Findings& out, const std::vector<bool>& used) {
    each_entry(vd::por, vd::por_variable, used, [&](double v, const std::string& where) {
        if (!(v > 0.0 && v <= 1.0))
            out.add("Porosity of " + where + " is " + value_text(v) + ": it must be greater than 0 and at most 1.");
    });
    each_entry(vd::stor, vd::stor_variable, used, [&](double v, const std::string& where) {
        if (!(std::isfinite(v) && v >= 0.0))
            out.add("Specific storage of " + where + " is " + value_text(v) + ": it must be finite and not negative.");
    });
}

void unsaturated_functions(Findings& out, const std::vector<bool>& used) {
    if (vd::saturated || !vd::mprops_unsat_type.allocated()) return;
    for (int z = 1; z < static_cast<int>(used.size()); ++z) {
        if (!used[static_cast<std::size_t>(z)] || z > vd::mprops_unsat_type.ubound() || vd::mprops_unsat_type(z) != 3)
            continue;
        const std::string where = "zone " + std::to_string(z);
        if (vd::swr.allocated() && z <= vd::swr.ubound() && !(vd::swr(z) >= 0.0 && vd::swr(z) < 1.0))
            out.add("Residual saturation of " + where + " is " + value_text(vd::swr(z)) +
                    ": it must be at least 0 and less than 1.");
        const bool van_genuchten = vd::unsat_functype.allocated() && z <= vd::unsat_functype.ubound() &&
                                   vd::unsat_functype(z) == 0;
        if (!van_genuchten) continue;
        if (vd::alpha.allocated() && z <= vd::alpha.ubound() && !(vd::alpha(z) > 0.0 && std::isfinite(vd::alpha(z))))
            out.add("Van Genuchten alpha of " + where + " is " + value_text(vd::alpha(z)) +
                    ": it must be greater than 0.");
        if (vd::beta.allocated() && z <= vd::beta.ubound() && !(vd::beta(z) > 1.0 && std::isfinite(vd::beta(z))))
            out.add("Van Genuchten n of " + where + " is " + value_text(vd::beta(z)) + ": it must be greater than 1.");
    }
}

void initial_heads(Findings& out) {
    // A continued run takes its heads from the restart state.
    if (vd::restart_sim >= 2 || !vd::hold.allocated()) return;
    const std::int64_t last = std::min<std::int64_t>(vd::hold.ubound(), vd::nunk);
    for (std::int64_t i = vd::hold.lbound(); i <= last; ++i)
        if (!std::isfinite(vd::hold(i)))
            out.add("Initial head of unknown " + std::to_string(i) + " is " + value_text(vd::hold(i)) + ".");
}

void boundary_values(Findings& out) {
    using namespace bc_data;
    auto name_of = [](int i) {
        std::string s = "Boundary condition " + std::to_string(i);
        if (bc_name.allocated() && i <= bc_name.ubound()) {
            std::string n = bc_name(i);
            while (!n.empty() && n.back() == ' ') n.pop_back();
            if (!n.empty()) s += " (" + n + ")";
        }
        return s;
    };
    auto panel = [&](const rt::Array2<double>& a, int p, int i, const char* what) {
        if (!a.allocated() || p > a.ubound(1) || i > a.ubound(2)) return;
        if (!std::isfinite(a(p, i)))
            out.add(name_of(i) + ": " + what + " of panel " + std::to_string(p) + " is " + value_text(a(p, i)) + ".");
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

void target_times(Findings& out) {
    if (!vd::target_time.allocated()) return;
    const std::string file = modelarchive::model_file_name("o.gen");
    const int n = static_cast<int>(std::min<std::int64_t>(vd::nts, vd::target_time.ubound()));
    for (int i = 1; i <= n; ++i) {
        const double t = vd::target_time(i);
        if (!std::isfinite(t)) {
            out.add("Target time " + std::to_string(i) + " in " + file + " is " + value_text(t) + ".");
        } else if (i > 1 && std::isfinite(vd::target_time(i - 1)) && !(t > vd::target_time(i - 1))) {
            out.add("Target time " + std::to_string(i) + " in " + file + " (" + value_text(t) +
                    ") is not later than target time " + std::to_string(i - 1) + " (" +
                    value_text(vd::target_time(i - 1)) + ").");
        }
    }
}

}  // namespace

void check_flow_parameters() {
    Findings out;
    const std::vector<bool> used = zones_in_use();
    conductivities(out, used);
    storage_terms(out, used);
    unsaturated_functions(out, used);
    initial_heads(out);
    boundary_values(out);
    target_times(out);
    if (out.count == 0) return;
    std::string text = "Model parameters without physical meaning:";
    for (const std::string& line : out.lines) text += "\n" + line;
    if (out.count > out.lines.size())
        text += "\n... and " + std::to_string(out.count - out.lines.size()) + " more.";
    input_error(text);
}

}  // namespace tnw
