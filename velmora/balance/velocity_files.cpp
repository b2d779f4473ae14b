// Velocity and Darcy flux files of the porous medium and of the dual continuum, with the listing
// echo of the element velocities.
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "velmora/balance/field_files.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"

namespace tnw {

namespace vd = vr_data;

namespace {

struct Vec3 {
    double x, y, z;
};

// Saturation divisor: 1 in a saturated run, else the element's saturation.
double saturation(const rt::Array<double>& s, int k) {
    return vd::saturated ? 1.0 : s(k);
}

// Darcy flux of porous-medium element k: the tetrahedron's on a tetrahedral mesh.
Vec3 pm_flux(int k) {
    if (vd::tetramesh) return {vd::vxtet(k), vd::vytet(k), vd::vztet(k)};
    return {vd::vx(k), vd::vy(k), vd::vz(k)};
}

// Average linear velocity of porous-medium element k: flux over porosity over saturation. The
// silica and element-wise porosities go with the element fluxes; the zone porosity with the
// tetrahedron's flux on a tetrahedral mesh.
Vec3 pm_velocity(int k) {
    double phi;
    Vec3 q{vd::vx(k), vd::vy(k), vd::vz(k)};
    if (vd::isilica != 0) {
        phi = vd::el_por(k);
    } else if (vd::por_variable) {
        phi = vd::por(k);
    } else {
        phi = vd::por(vd::iprop(k));
        q = pm_flux(k);
    }
    const double s = saturation(vd::satpm, k);
    return {q.x / phi / s, q.y / phi / s, q.z / phi / s};
}

// Velocity of the dual-continuum element of element k; the listing leaves the silica porosity out.
Vec3 dual_velocity(int k, bool silica) {
    double phi;
    if (silica && vd::isilica != 0)
        phi = vd::el_por(k);
    else if (vd::por_variable)
        phi = vd::por(vd::ne + k);
    else
        phi = vd::por(vd::iprop_dual(k));
    const double s = saturation(vd::satpmd, k);
    return {vd::vxd(k) / phi / s, vd::vyd(k) / phi / s, vd::vzd(k) / phi / s};
}

void put_row(int row, const Vec3& v) {
    vd::dprop2(row, 1) = static_cast<float>(v.x);
    vd::dprop2(row, 2) = static_cast<float>(v.y);
    vd::dprop2(row, 3) = static_cast<float>(v.z);
}

// One file of a family: the variable's counter raised, the catalogue entry, the message, the rows.
template <class Row>
void field_file(const char* variable, const char* stem, const char* steady, const char* transient, int count,
                Row row) {
    if (!listedenabled(variable)) return;
    const std::string name = field_files::next_name(stem, outputcounter(variable));
    field_files::size_dprop2(count);
    row();
    rt::write_line(rt::stdout_unit, vd::steady_state ? steady : transient);
    field_files::write_velocity_file(name, count);
}

void echo_velocities() {
    field_files::listing_title("Computed elemental velocities", 29, "     Element - vx - vy - vz");
    std::vector<rt::FmtArg> args;
    args.reserve(static_cast<std::size_t>(4 * (vd::ne > 0 ? vd::ne : 0)));
    for (int k = 1; k <= vd::ne; ++k) {
        const Vec3 v = pm_velocity(k);
        rt::detail::push_arg(args, k);
        rt::detail::push_arg(args, v.x);
        rt::detail::push_arg(args, v.y);
        rt::detail::push_arg(args, v.z);
    }
    if (!args.empty()) rt::write_formatted(vd::ilst, rt::Format("(2(i6,3(1x,1pg12.5)))").apply(args));
    rt::write_line(vd::ilst, "");
    if (!vd::dual_continuum) return;
    field_files::listing_title("Computed elemental velocities Dual Medium", 41,
                               "     Element - vx - vy - vz");
    const rt::Format one("(i6,3(1x,1pg12.5))");
    for (int k = 1; k <= vd::ne; ++k) {
        if (vd::iprop_dual(k) == 0) continue;
        const Vec3 v = dual_velocity(k, false);
        rt::write_fmt(vd::ilst, one, k, v.x, v.y, v.z);
    }
}

}  // namespace

void output_flux() {
    if (vd::echo_to_output) echo_velocities();
    const int ne = vd::ne;
    field_file("v_pm", "o.v_pm.", " Saving steady-state velocities ", " Saving velocities ", ne, [&] {
        for (int k = 1; k <= ne; ++k) put_row(k, pm_velocity(k));
    });
    field_file("q_pm", "o.q_pm.", " Saving steady-state darcy fluxes ", " Saving darcy fluxes", ne, [&] {
        for (int k = 1; k <= ne; ++k) put_row(k, pm_flux(k));
    });
    if (!vd::dual_continuum) return;
    int nd = 0;
    for (int k = 1; k <= ne; ++k)
        if (vd::iprop_dual(k) > 0) ++nd;
    // Rows of the elements with a dual zone, in element order.
    auto dual_rows = [&](auto value) {
        int row = 0;
        for (int k = 1; k <= ne; ++k)
            if (vd::iprop_dual(k) > 0) put_row(++row, value(k));
    };
    field_file("v_dual", "o.v_dual.", " Saving steady-state dual velocities ",
               " Saving velocities dual continuum", nd,
               [&] { dual_rows([](int k) { return dual_velocity(k, true); }); });
    field_file("q_dual", "o.q_dual.", " Saving dual-permeability steady-state darcy fluxes ",
               " Saving dual-permeability darcy fluxes", nd, [&] {
                   dual_rows([](int k) { return Vec3{vd::vxd(k), vd::vyd(k), vd::vzd(k)}; });
               });
}

}  // namespace tnw
