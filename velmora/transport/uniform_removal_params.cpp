// Volume fraction, water content and retardation factor of a top-layer element for the uniform
// mass removal of the transport boundary-condition records, and the sorbed mass of its layer.
#include <algorithm>

#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/kd_scaling.h"
#include "velmora/transport/setbc_trans.h"
#include "velmora/transport/transport_coefficient_functions.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The Kd scale factor of the old state of species isp over element e's nodes; the element mean of
// its old concentrations into cbar.
double old_kd_scale(int isp, int e, double& cbar) {
    const int base = (isp - 1) * vd::nunk;
    int nodes[8] = {};
    cbar = 0.0;
    for (int j = 1; j <= vd::nln; ++j) {
        nodes[j - 1] = vd::in(j, e);
        cbar += vd::cold(base + nodes[j - 1]);
    }
    cbar /= vd::nln;
    double s_new = 1.0, s_old = 1.0;
    kd_scaling_by_c(isp, vd::nln, nodes, s_new, s_old);
    return s_old;
}

}  // namespace

double uniformmassremovalelemparams(int isp, int e, double& phi, double& theta, double& R) {
    phi = vd::dual_continuum && vd::iprop_dual(e) != 0 ? vd::getvolumefractionpm(e) : 1.0;
    double porosity = 0.0;
    if (vd::is_reactive_silica.allocated() && vd::is_reactive_silica(isp))
        porosity = vd::el_por(e);
    else
        porosity = vd::por(vd::por_variable ? e : vd::iprop(e));
    // Floored as the element assembly floors it: a dry element keeps its sorbed mass finite.
    theta = std::max(porosity * vd::satpm_old(e), 1.0e-20);
    double cbar = 0.0;
    const double s_old = old_kd_scale(isp, e, cbar);
    double kd = 0.0;
    getdistributioncoefficient(isp, vd::kd_rand ? e : vd::iprop(e), cbar, kd);
    R = 1.0 + s_old * kd * vd::bdens(vd::iprop(e)) / theta;
    return R;
}

double uniformmassremovalsorbedmass(int isp, int e, double v, double c) {
    double cbar = 0.0, sorbed = 0.0;
    const double s_old = old_kd_scale(isp, e, cbar);
    getsorbedconcentration(isp, vd::kd_rand ? e : vd::iprop(e), c, sorbed);
    return s_old * vd::bdens(vd::iprop(e)) * sorbed * v;
}

}  // namespace tnw
