// Transport boundary zones of a small model for the tests of the boundary values and terms: sizes
// the zone arrays, the concentrations and the per-species sums of a given model state.
#pragma once

#include <vector>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

// Concentrations (species count s, nunk unknowns) at 0, node types 0, the boundary sums and
// transbcflux at 0.
inline void transport_state(int s) {
    using namespace vr_data;
    nspeciesmob = nsptot = s;
    cnew.allocate(nunk * s);
    cnew.fill(0.0);
    cold.allocate(nunk * s);
    cold.fill(0.0);
    nodtyp_t.allocate(nunk);
    nodtyp_t.fill(0);
    transbcflux.allocate(nunk, s);
    transbcflux.fill(0.0);
    is_temperature.allocate(s);
    is_temperature.fill(0);
    is_reactive_silica.allocate(s);
    is_reactive_silica.fill(0);
    for (auto* a : {&cflbc3, &cflbc3m, &cflbcmf, &cflbcmf_flowbcformat, &mflux_temp_flowbcformat,
                    &mflux_unifout_dissolved, &mflux_unifout_adsorbed}) {
        a->allocate(s);
        a->fill(0.0);
    }
    gb2.allocate(nunk);
    gb2.fill(0.0);
    itemperature = isilica = 0;
    relax_salt_bc1 = relax_silica_bc1 = false;
    first_timestep = false;
    rand_conc_used = false;
    assemble_advection_only = false;
}

// First-type zones with the given node entries and one panel each: (start, end, value) for every
// species.
struct Panel {
    double on, off, value;
};
inline void first_type_zones(const std::vector<std::vector<int>>& nodes,
                             const std::vector<std::vector<Panel>>& panels) {
    using namespace vr_data;
    const int nz = static_cast<int>(nodes.size());
    int total = 0, maxp = 1;
    for (const auto& z : nodes) total += static_cast<int>(z.size());
    for (const auto& p : panels) maxp = std::max(maxp, static_cast<int>(p.size()));
    nbc1_zones = nz;
    nbc1tot = total;
    nbc1.allocate(nz);
    nbc1_conc.allocate(nz);
    node_bc1.allocate(std::max(total, 1));
    ton_bc1.allocate(nz, maxp, nspeciesmob);
    toff_bc1.allocate(nz, maxp, nspeciesmob);
    conc_bc1.allocate(nz, maxp, nspeciesmob);
    current_bc1_conc.allocate(nz, nspeciesmob);
    current_bc1_conc.fill(0.0);
    zone_bc1_active.allocate(nz);
    nbc1_init.allocate(nz);
    nbc1_init.fill(0);
    nbc1_tnw.allocate(nz);
    nbc1_tnw.fill(0);
    my_random_number.allocate(std::max(total, 1));
    int k = 0;
    for (int z = 1; z <= nz; ++z) {
        nbc1(z) = static_cast<int>(nodes[z - 1].size());
        for (int n : nodes[z - 1]) node_bc1(++k) = n;
        nbc1_conc(z) = static_cast<int>(panels[z - 1].size());
        for (int p = 1; p <= nbc1_conc(z); ++p)
            for (int s = 1; s <= nspeciesmob; ++s) {
                ton_bc1(z, p, s) = panels[z - 1][p - 1].on;
                toff_bc1(z, p, s) = panels[z - 1][p - 1].off;
                conc_bc1(z, p, s) = panels[z - 1][p - 1].value;
            }
    }
}

// Third-type zones: faces (element, local face), case and one panel (start, end, value) each.
struct Zone3 {
    std::vector<std::pair<int, int>> faces;
    int zonecase = 1;
    Panel panel{0.0, 10.0, 1.0};
    bool flushing = false;
    bool giveflux = false;
    double fnorm = 0.0;
};
inline void third_type_zones(const std::vector<Zone3>& zones) {
    using namespace vr_data;
    const int nz = static_cast<int>(zones.size());
    int total = 0;
    for (const auto& z : zones) total += static_cast<int>(z.faces.size());
    nbc3_zones = nz;
    nbc3tot = total;
    for (auto* a : {&nbc3, &nbc3_conc, &nbc3_case}) a->allocate(nz);
    for (auto* a : {&giveflux, &flushing, &zone_bc3_active}) a->allocate(nz);
    fnormbc3.allocate(nz);
    iel_bc3.allocate(std::max(total, 1));
    iface_bc3.allocate(std::max(total, 1));
    ton_bc3.allocate(nz, 1, nspeciesmob);
    toff_bc3.allocate(nz, 1, nspeciesmob);
    conc_bc3.allocate(nz, 1, nspeciesmob);
    current_bc3_conc.allocate(nz, nspeciesmob);
    // The total inflow is the caller's; only sized here.
    if (!bc3_total_inflow.allocated() || bc3_total_inflow.size() != nunk) {
        bc3_total_inflow.allocate(nunk);
        bc3_total_inflow.fill(0.0);
    }
    bc3_node_visited.allocate(nunk);
    int k = 0;
    for (int z = 1; z <= nz; ++z) {
        const auto& d = zones[z - 1];
        nbc3(z) = static_cast<int>(d.faces.size());
        nbc3_conc(z) = 1;
        nbc3_case(z) = d.zonecase;
        flushing(z) = d.flushing;
        giveflux(z) = d.giveflux;
        fnormbc3(z) = d.fnorm;
        for (const auto& [e, f] : d.faces) {
            ++k;
            iel_bc3(k) = e;
            iface_bc3(k) = f;
        }
        for (int s = 1; s <= nspeciesmob; ++s) {
            ton_bc3(z, 1, s) = d.panel.on;
            toff_bc3(z, 1, s) = d.panel.off;
            conc_bc3(z, 1, s) = d.panel.value;
        }
    }
}

}  // namespace tnw::testing
