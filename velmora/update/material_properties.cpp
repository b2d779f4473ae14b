// New rock properties from the silica reactions of an accepted step.
#include "velmora/update/material_properties.h"

#include "tnwcommon/error/error.h"
#include "velmora/chemistry/quartz_material.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// The stages depend on each other in this order: the current values go to the _old arrays, the
// nodes are updated, porosity is averaged onto the elements, conductivity follows, and its changes
// are averaged back to the nodes. A copy made after the node loop would save new values as old
// ones.
void update_material_properties() {
    using namespace vr_data;
    echo("\n    Updating material properties...");
    for (int n = 1; n <= nn; ++n) {
        qz_fraction_old(n) = qz_fraction(n);
        nodal_surfarea_old(n) = nodal_surfarea(n);
        nodal_por_old(n) = nodal_por(n);
    }
    for (int e = 1; e <= ne; ++e) {
        el_kxx_old(e) = el_kxx(e);
        el_kyy_old(e) = el_kyy(e);
        el_kzz_old(e) = el_kzz(e);
    }
    if (fractures)
        for (int n = 1; n <= nn; ++n) {
            if (fracnode(n)) {
                nodal_surfareaf_old(n) = nodal_surfareaf(n);
                nodal_ap_old(n) = nodal_ap(n);
            } else {
                nodal_surfareaf_old(n) = 0.0;
                // Nodes off the fractures get no reactive area and a tiny nonzero aperture, the
                // same pair the update further down gives them.
                nodal_ap_old(n) = 1.0e-35;
            }
        }

    for (int n = 1; n <= nn; ++n) {
        nodal_surfarea(n) = new_active_surface_area_pm(nodal_reac_rate(n), n);
        qz_fraction(n) = new_qz_fraction(nodal_reac_rate(n), n);
        nodal_por(n) = new_porosity(n);
    }
    for (int e = 1; e <= ne; ++e) {
        double s = 0.0;
        // Plain mean over the nln nodes: with four nodes at 0.10, 0.12, 0.14 and 0.16 the element
        // gets 0.52 / 4 = 0.13.
        for (int k = 1; k <= nln; ++k) s += nodal_por(in(k, e));
        el_por(e) = s / nln;
    }
    for (int n = 1; n <= nn; ++n) abs_por_change(n) = nodal_por(n) - init_nodal_por(n);
    for (int e = 1; e <= ne; ++e) {
        // The initial conductivity, not that of the last step, is passed as the base, and the
        // changes below are measured from it too. They are signed: a fall from 5e-5 to 2e-5 is
        // stored as -3e-5.
        el_kxx(e) = new_hydraulic_conductivity(init_el_kxx(e), e);
        el_kyy(e) = new_hydraulic_conductivity(init_el_kyy(e), e);
        el_kzz(e) = new_hydraulic_conductivity(init_el_kzz(e), e);
        abs_kxx_change(e) = el_kxx(e) - init_el_kxx(e);
        abs_kyy_change(e) = el_kyy(e) - init_el_kyy(e);
        abs_kzz_change(e) = el_kzz(e) - init_el_kzz(e);
    }

    // Nodal means of the element changes over the elements that touch each node.
    rt::Array<int> counter;
    check_alloc(counter.allocate(nn), "counter work array");
    counter.fill(0);
    for (int n = 1; n <= nn; ++n)
        nodal_abs_kxx_change(n) = nodal_abs_kyy_change(n) = nodal_abs_kzz_change(n) = 0.0;
    for (int e = 1; e <= ne; ++e)
        for (int k = 1; k <= nln; ++k) {
            const int n = in(k, e);
            // A node number of 0 is skipped, since counter and the sums start at index 1.
            if (n == 0) continue;
            ++counter(n);
            nodal_abs_kxx_change(n) += abs_kxx_change(e);
            nodal_abs_kyy_change(n) += abs_kyy_change(e);
            nodal_abs_kzz_change(n) += abs_kzz_change(e);
        }
    // Each touching element counts the same whatever its size: changes of 2e-6 and 4e-6 give 3e-6.
    // A node no element lists keeps its zero, and the test avoids a division by zero.
    for (int n = 1; n <= nn; ++n)
        if (counter(n) > 0) {
            nodal_abs_kxx_change(n) /= counter(n);
            nodal_abs_kyy_change(n) /= counter(n);
            nodal_abs_kzz_change(n) /= counter(n);
        }

    if (fractures) {
        for (int n = 1; n <= nn; ++n) {
            if (fracnode(n)) {
                nodal_ap(n) = new_aperture(nodal_reac_ratef(n), n);
                nodal_surfareaf(n) = new_active_surface_area_fm(n);
                // Copies the matrix value that the node loop above has already updated.
                qz_fractionf(n) = qz_fraction(n);
                abs_ap_change(n) = nodal_ap(n) - init_nodal_ap(n);
            } else {
                nodal_ap(n) = 1.0e-35;
                nodal_surfareaf(n) = 0.0;
                qz_fractionf(n) = 0.0;
                abs_ap_change(n) = 0.0;
            }
        }
        // Needs nodal_ap complete, because each fracture element takes the mean of its four nodes.
        for (int f = 1; f <= nfe; ++f)
            ap(f) = 0.25 *
                    (nodal_ap(inf(1, f)) + nodal_ap(inf(2, f)) + nodal_ap(inf(3, f)) + nodal_ap(inf(4, f)));
    }
}

}  // namespace tnw
