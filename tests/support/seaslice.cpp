/*
 * Numbers the nodes of a coastal slice, gives its sea heads, finds element faces by position and
 * writes the whole model. The writer works on the global model state in a fixed order: a unit
 * block mesh is built and stretched, then properties, heads and output times are set, then
 * transport is added, and last the flow conditions are returned. Faces are found from the
 * coordinates in that state, so the mesh must have its final size before any face is looked up.
 * The node numbers depend only on the cell counts.
 */
#include "support/seaslice.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/chemistrycase.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/transportcase.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;

int sea_slice_node(const SeaSlice& s, int i, int j, int k) {
    // The number runs along first, then across, then up: with cx = 20, node (21, 2, 3) is 21 + 21
    // + 84 = 126.
    return i + (s.cx + 1) * (j - 1) + (s.cx + 1) * 2 * (k - 1);
}

int sea_slice_nodes(const SeaSlice& s) {
    return 2 * (s.cx + 1) * (s.cz + 1);
}

double sea_head(const SeaSlice& s, double z) {
    // At the top the head equals the height; with the default slice the foot gets 0.25 + 0.0245 *
    // 0.25 = 0.256125.
    const double top = s.cz * s.cell;
    return top + kSea * (top - z);
}

std::vector<int> sea_face_nodes(const SeaSlice& s, int j) {
    std::vector<int> v;
    for (int k = 1; k <= s.cz + 1; ++k) v.push_back(sea_slice_node(s, s.cx + 1, j, k));
    return v;
}

int sea_face_at(int e, double x) {
    // A face counts only if all its nodes lie within 1e-9 of x, which absorbs the rounding of the
    // scaled coordinates; the first match wins.
    for (int f = 1; f <= 6; ++f) {
        std::array<int, 4> pos{};
        const int m = faces::facepositions(f, pos);
        bool on = true;
        for (int a = 0; a < m; ++a)
            on = on && std::fabs(vd::x(vd::in(pos[static_cast<std::size_t>(a)], e)) - x) < 1e-9;
        if (on) return f;
    }
    return 0;
}

void write_sea_slice(const SeaSlice& s) {
    write_case([=] {
        const double length = s.cx * s.cell;
        vd::prefix = "a";
        block_model(s.cx + 1, 2, s.cz + 1);
        elementwise_properties(false);
        finish_model();
        run_settings();
        // The node count is known only once the mesh is built, so the capacity is worked out here.
        if (s.nja_per_node > 0) vd::nja = s.nja_per_node * vd::nn;
        // The builder's spacing is one, so multiplying gives the real size; the initial heads and
        // face searches below read these scaled coordinates.
        for (int n = 1; n <= vd::nn; ++n) vd::x(n) *= s.cell, vd::y(n) *= s.dy, vd::z(n) *= s.cell;
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 864.0;
            vd::stor(e) = 0.0;
            vd::por(e) = 0.35f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        // The start heads vary with height alone, so no head difference drives flow along the
        // slice at first.
        for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = sea_head(s, vd::z(n));
        vd::restol = vd::resreltol = s.restol;
        if (s.maxfit > 0) vd::maxfit = s.maxfit;
        even_steps(s.steps, s.dt);
        std::vector<int> outputs = s.outputs;
        if (outputs.empty())
            for (int k = 1; k <= s.steps; ++k) outputs.push_back(k);
        // The outputs are step numbers, turned into times below: step 5 at dt = 0.001 is written
        // at 0.005.
        vd::nts_out = static_cast<int>(outputs.size());
        vd::output_time.allocate(vd::nts_out);
        for (int k = 1; k <= vd::nts_out; ++k)
            vd::output_time(k) = s.dt * outputs[static_cast<std::size_t>(k - 1)];
        if (s.flux_series) {
            // The flow conditions' flux at the sea face's nodes of the first sheet, step by step.
            vd::numcsvfluxoutput = 1;
            vd::csvfluxoutput.allocate(1);
            vd::csvfluxoutput(1).init("sea");
            for (int n : sea_face_nodes(s, 1)) vd::csvfluxoutput(1).pushback(n);
        }
        Solute salt;
        salt.name = "salt", salt.diffusion = s.diffusion;
        std::vector<int> land, sea_column;
        for (int k = 1; k <= s.cz + 1; ++k)
            for (int j = 1; j <= 2; ++j)
                land.push_back(sea_slice_node(s, 1, j, k)),
                    sea_column.push_back(sea_slice_node(s, s.cx + 1, j, k));
        std::vector<int> sea_elements;
        for (int e = 1; e <= vd::ne; ++e)
            if (sea_face_at(e, length) != 0) sea_elements.push_back(e);
        if (s.zone) {
            vd::nbc3_zones = 1, vd::max_nbc3_conc = 1;
            vd::max_sum_nbc3 = static_cast<int>(sea_elements.size());
        }
        DensityCoupling d;
        // Coupled, the loop settles the heads and concentrations that the balance and the bounds
        // see; apart, the flow does not move and the loop's second pass repeats the transport.
        d.gamma = s.gamma, d.maxitdens = 20;
        d.toldens_head = s.gamma > 0.0 ? 1.0e-10 : 1.0e-6, d.toldens_conc = s.gamma > 0.0 ? 1.0e-9 : 1.0e-5;
        // A given concentration tolerance replaces both choices above, so the head tolerance is
        // 1e-6 even in a coupled run.
        if (s.toldens_conc > 0.0) d.toldens_head = 1.0e-6, d.toldens_conc = s.toldens_conc;
        add_density_transport({salt}, 1.0, {{land, 1, 0.0}}, 1.0, d);
        vd::restolc = vd::resreltolc = s.restolc;
        vd::cvolume = vd::upstrvel = !s.galerkin;
        vd::almax = vd::betmax = vd::gammax = 1.0;
        if (s.limiter) {
            vd::flux_limiter = true;
            vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-12, vd::delmax_flim = 1.0e-10;
        }
        if (s.zone) {
            // With a single zone, its element count is also the total; its concentration of 1
            // holds from time 0 to 1e30.
            vd::nbc3tot = static_cast<int>(sea_elements.size());
            vd::nbc3(1) = vd::nbc3tot, vd::nbc3_conc(1) = 1, vd::nbc3_case(1) = 1;
            vd::giveflux(1) = 0, vd::flushing(1) = 0;
            for (std::size_t k = 0; k < sea_elements.size(); ++k) {
                const int e = sea_elements[k], at = static_cast<int>(k) + 1;
                vd::iel_bc3(at) = e, vd::iface_bc3(at) = sea_face_at(e, length);
            }
            vd::ton_bc3(1, 1, 1) = 0.0, vd::toff_bc3(1, 1, 1) = 1.0e30, vd::conc_bc3(1, 1, 1) = 1.0;
            for (int n : sea_column) vd::type3(n) = 1;
        }
        std::vector<std::pair<int, int>> inland;
        for (int e = 1; e <= vd::ne; ++e)
            if (const int f = sea_face_at(e, 0.0); f != 0) inland.push_back({e, f});
        writefaceset("a", "inland", inland);
        CaseModel m;
        m.conditions = {held_condition("inland", 10, "inland", s.inland)};
        // Seepage needs one condition for the whole face, and returning here keeps the held heads
        // from being added as well.
        if (s.seepage) {
            m.nodesets.push_back({"sea", sea_column});
            m.conditions.push_back(held_condition("sea", 4, "sea", 0.0));
            return m;
        }
        // The head changes with height, so each height has its own node set and record: sea3 lies
        // at 0.05 and holds 0.25 + 0.0245 * 0.2 = 0.2549.
        for (int k = 1; k <= s.cz + 1; ++k) {
            const std::string name = "sea" + std::to_string(k);
            m.nodesets.push_back(
                {name, {sea_slice_node(s, s.cx + 1, 1, k), sea_slice_node(s, s.cx + 1, 2, k)}});
            m.conditions.push_back(held_condition(name, 1, name, sea_head(s, s.cell * (k - 1))));
        }
        return m;
    });
}

}  // namespace tnw::testing
