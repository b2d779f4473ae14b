#include "support/surfacecase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/bcwriter.h"
#include "support/modelwriter.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;

namespace {

// Node coordinates across the catchment: the left plane, the channel strip, the right plane.
std::vector<double> across(const VCatchmentMesh& m) {
    using V = VCatchment;
    std::vector<double> xs;
    for (int i = 0; i <= m.plane_cells; ++i) xs.push_back(V::plane_width * i / m.plane_cells);
    for (int i = 1; i <= m.channel_cells; ++i)
        xs.push_back(V::plane_width + V::channel_width * i / m.channel_cells);
    for (int i = 1; i <= m.plane_cells; ++i)
        xs.push_back(V::plane_width + V::channel_width + V::plane_width * i / m.plane_cells);
    return xs;
}

// Distance of x from the channel strip (0 inside it).
double off_channel(double x) {
    using V = VCatchment;
    if (x < V::plane_width) return V::plane_width - x;
    if (x > V::plane_width + V::channel_width) return x - V::plane_width - V::channel_width;
    return 0.0;
}

}  // namespace

void impermeable_base_model(int nx, int ny, int nz, SurfaceDomain domain) {
    vd::prefix = "a";
    block_model(nx, ny, nz);
    unsaturated_zones({3});
    switch (domain) {
        case SurfaceDomain::overland:
            add_overland(1);
            break;
        case SurfaceDomain::channel:
            add_channel(1);
            break;
        case SurfaceDomain::well:
            add_well(1);
            break;
    }
    finish_model();
    run_settings();
    vd::inactive.fill(0);
    vd::relk_xy.fill(0);
    van_genuchten(1, 1.0, 2.0, 0.1);
    // The subsurface takes no water: its unknowns are held out of the system.
    vd::impmat = true;
    vd::units.init(0);
    vd::grav = 9.81, vd::rho = 1000.0, vd::visc = 1.0e-3;
}

void plain_overland_friction() {
    vd::is_manning_t.fill(0);
    vd::obstsh.fill(0.0);
    vd::rillstoragebyelement = false;
    vd::rillsh.fill(0.0);
    vd::timefrictionscale.allocate(vd::nzones_oprop);
    vd::timefrictionscaleinterp = false;
    vd::total_tvfriction = 0;
    vd::tvfriction.allocate(0);
}

void fixed_steps(int n, double dt, int every) {
    vd::nts = n;
    vd::target_time.allocate(n);
    for (int s = 1; s <= n; ++s) vd::target_time(s) = dt * s;
    vd::nts_out = n / every;
    vd::output_time.allocate(vd::nts_out);
    for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = dt * every * k;
}

double SlopingChannel::slope() const {
    return drop / std::hypot(length, drop);
}

double SlopingChannel::manning_discharge(double h) const {
    const double a = width * h, r = a / (width + 2.0 * h);
    return a * std::pow(r, 2.0 / 3.0) * std::sqrt(slope()) / manning;
}

double SlopingChannel::normal_depth() const {
    double lo = 0.0, hi = 10.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (manning_discharge(mid) < q ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

CaseModel sloping_channel_model(const SlopingChannel& ch, double depth) {
    impermeable_base_model(ch.cells + 1, 2, 2, SurfaceDomain::channel);
    // Node i of the channel (1 upstream) lies at x = (i - 1) dx on the first row of the top sheet.
    for (int n = 1; n <= vd::nn; ++n) {
        vd::x(n) *= ch.dx();
        vd::z(n) = ch.drop * (1.0 - vd::x(n) / ch.length) + (n > vd::nn / 2 ? 1.0 : 0.0);
    }
    vd::chanzonenum.fill(1);
    vd::chantype(1) = 1, vd::chanwidth(1) = ch.width, vd::chanfrictn(1) = ch.manning;
    vd::chanincisiondepth.fill(0.0), vd::chanstrmbedk.fill(0.0);
    vd::chanrillstor.fill(0.0), vd::chanobstructstor.fill(0.0);
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n);
    for (int i = 1; i <= vd::chanpmlink.size(); ++i) {
        const int n = vd::chanpmlink(i);
        vd::hold(vd::pmchanlink(n)) = vd::z(n) + depth;
    }
    BcCondition inflow = held_condition("inflow", 11, "upstream", ch.q);
    inflow.domain = 5;
    inflow.parameters[0] = inflow.parameters[1] = 1.0e30;  // inject at any head
    BcCondition outlet = held_condition("outlet", 23, "downstream", 0.0);
    outlet.domain = 5;
    return {{{"upstream", {vd::chanpmlink(1)}}, {"downstream", {vd::chanpmlink(vd::chanpmlink.size())}}},
            {inflow, outlet}};
}

std::vector<double> VCatchmentMesh::rows() const {
    std::vector<double> ys;
    for (int j = 0; j < reach_cells; ++j)
        ys.push_back(-reach_length + (reach_length - reach_gap) * j / reach_cells);
    if (reach_cells > 0 && reach_gap > 0.0) ys.push_back(-reach_gap);
    for (int j = 0; j <= length_cells; ++j) ys.push_back(VCatchment::length * j / std::max(length_cells, 1));
    return ys;
}

CaseModel v_catchment_model(const VCatchmentMesh& m) {
    using V = VCatchment;
    const std::vector<double> xs = across(m), ys = m.rows();
    const int nx = static_cast<int>(xs.size()), ny = static_cast<int>(ys.size());
    // Rows of the reach's nodes below the catchment (its head row is the catchment's first).
    const int reach_rows = ny - m.length_cells - 1;
    impermeable_base_model(nx, ny, 2, SurfaceDomain::overland);
    // A dry node keeps the smallest depth, 1e-6 m: the outflow it then passes (about 1e-7 m^3/s from
    // a node of the coarse planes) is far below the rain on it. The Newton loop stops on either
    // its depth change or its residual: both tight, so that the residual a step leaves, which is
    // the step's balance error, stays far below the rain rate; room for its linear convergence.
    vd::min_depth = V::dry_depth;
    vd::delnewt = 1.0e-10, vd::resnewt = 1.0e-10, vd::maxnewt = 100;
    // Matrix capacity: every unknown with its block neighbours, the overland ones with theirs.
    vd::nja = 40 * vd::hold.size();
    vd::steady_state = false;

    const int sheet = nx * ny;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const int n = (j - 1) * nx + i;
            const double x = xs[static_cast<std::size_t>(i - 1)], y = ys[static_cast<std::size_t>(j - 1)];
            // The reach's banks stay level along it, above the planes where they meet the catchment.
            const bool bank = j <= reach_rows && off_channel(x) > 0.0;
            const double ground =
                1.0 + V::plane_slope * off_channel(x) + (bank ? m.reach_bank : V::channel_slope * y);
            vd::x(n) = vd::x(n + sheet) = x;
            vd::y(n) = vd::y(n + sheet) = y;
            vd::z(n) = ground - 1.0, vd::z(n + sheet) = ground;
        }

    // Overland zones: 1 the planes, 2 the channel strip; Manning's coefficient alone, constant in
    // time, no rill storage and no obstructions.
    for (int e = 1; e <= vd::nolfe; ++e) {
        const int i = (e - 1) % (nx - 1) + 1;  // cell column across
        const bool strip = i > m.plane_cells && i <= m.plane_cells + m.channel_cells;
        vd::iolf_id_elem(e) = strip ? 2 : 1;
    }
    vd::xfrictn(1) = vd::yfrictn(1) = V::plane_manning;
    vd::xfrictn(2) = vd::yfrictn(2) = V::channel_manning;
    plain_overland_friction();

    // Fixed steps; results at the end of the rain and at the end.
    const int steps = static_cast<int>(std::lround(V::end / m.step));
    vd::nts = steps;
    vd::target_time.allocate(steps);
    for (int s = 1; s <= steps; ++s) vd::target_time(s) = m.step * s;
    vd::nts_out = 2;
    vd::output_time.allocate(2);
    vd::output_time(1) = V::rain_end, vd::output_time(2) = V::end;

    // Dry at the start: heads at the ground (the run keeps the smallest depth).
    vd::hold.fill(0.0);
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n);
    for (int k = 1; k <= vd::nnolf; ++k)
        vd::hold(vd::link_pm2olf(vd::link_olf2pm(k))) = vd::z(vd::link_olf2pm(k));

    // The outlet: the top edge at the lowest y of each channel cell (segment 9, local nodes 5 and 6).
    CaseModel c;
    std::vector<std::pair<int, int>> top, edge;
    for (int e = 1; e <= vd::ne; ++e)
        if ((e - 1) / (nx - 1) >= reach_rows) top.emplace_back(e, 2);
    std::vector<int> outlet_nodes;
    for (int i = m.plane_cells + 1; i <= m.plane_cells + m.channel_cells; ++i) {
        edge.emplace_back(i, 9);
        outlet_nodes.push_back(sheet + i);
    }
    outlet_nodes.push_back(sheet + m.plane_cells + m.channel_cells + 1);
    writefaceset("a", "top", top);
    writesegset("a", "outlet", edge);
    if (m.length_cells == 0) {
        std::vector<int> head;
        for (int i = m.plane_cells + 1; i <= m.plane_cells + m.channel_cells + 1; ++i)
            head.push_back(2 * sheet - nx + i);  // the top sheet's nodes
        c.nodesets = {{"head", head}};
    }

    BcCondition rain;
    rain.name = "rain";
    rain.type = 12;
    rain.domain = 4;
    rain.setname = "top";
    rain.times = {0.0, V::rain_end, 1.0e30};
    rain.values = {V::rain, 0.0, 0.0};
    BcCondition out = held_condition("outlet", m.zero_gradient_outlet ? 21 : 20, "outlet", 0.0);
    out.domain = 4;
    if (m.zero_gradient_outlet) out.parameters[0] = V::channel_slope;
    c.conditions = {out};
    if (m.length_cells > 0) c.conditions.insert(c.conditions.begin(), rain);

    vd::hydrograph = true;
    vd::nhyd = 1;
    vd::nnhyd = static_cast<int>(outlet_nodes.size());
    vd::label_hyd = {"Outlet"};
    vd::nnlist_hyd = {vd::nnhyd};
    vd::hydlist.allocate(1, vd::nnhyd);
    // The hydrograph lists overland unknowns, and marks each unknown with its hydrograph.
    vd::hydgrf_node_is.allocate(vd::nn + vd::nnolf);
    vd::hydgrf_node_is.fill(0);
    for (int k = 1; k <= vd::nnhyd; ++k) {
        const int u = vd::link_pm2olf(outlet_nodes[static_cast<std::size_t>(k - 1)]);
        vd::hydlist(1, k) = u;
        vd::hydgrf_node_is(u) = 1;
    }
    return c;
}

std::vector<double> v_catchment_node_areas(const VCatchmentMesh& m) {
    const std::vector<double> ys = m.rows();
    // Half the cell on either side of coordinate k.
    auto share = [](const std::vector<double>& c, std::size_t k) {
        return 0.5 * ((k > 0 ? c[k] - c[k - 1] : 0.0) + (k + 1 < c.size() ? c[k + 1] - c[k] : 0.0));
    };
    const std::vector<double> xs = across(m);
    std::vector<double> areas;
    for (std::size_t j = 0; j < ys.size(); ++j)
        for (std::size_t i = 0; i < xs.size(); ++i) areas.push_back(share(xs, i) * share(ys, j));
    return areas;
}

}  // namespace tnw::testing
