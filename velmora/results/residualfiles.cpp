// Result files written at output times besides the nodal groups: the friction of the overland
// elements, and the Newton residual of the porous-medium nodes with its sum over the accepted
// steps since the last output time.
#include "velmora/results/residualfiles.h"

#include <cmath>
#include <string>

#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/results/save_nprop.h"
#include "velmora/results/save_nprop_frame.h"

namespace tnw {

namespace {

namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;

// The residual files: porous-medium values of a Newton solution, nodal, "L^3 * T^-1".
void residual_file(const char* variable, const char* stem, const char* message,
                   const rt::Array<double>& values) {
    if (!listedenabled(variable) || !vd::newtonsolve) return;
    save_nprop::frame::announce(message);
    const std::string name =
        save_nprop::frame::filename(stem, save_nprop::frame::advance(outputcounter(variable)));
    const std::string t = vr_data::timetext(vd::steady_state);
    vd::outfilewriter.binaryfilereal8(name, 4, 0.0, 1, vd::nn, unitsparsermod::parseunits("L^3 * T^-1"));
    bf::write_r8_1d(name, t, 1, vd::nn, bf::View1<double>(values.data(), vd::nn));
}

// The sum has a place for every unknown (the model reader sizes it; a model without it starts at 0).
void sum_room() {
    if (vd::cumulative_gb.allocated() && vd::cumulative_gb.size() >= vd::nunk) return;
    vd::cumulative_gb.allocate(vd::nunk);
    vd::cumulative_gb.fill(0.0);
}

}  // namespace

void outputfrictionolf() {
    if (!listedenabled("friction_olf")) return;
    const std::string name = save_nprop::frame::filename(
        "o.friction_olf.", save_nprop::frame::advance(outputcounter("friction_olf")));
    vd::outfilewriter.binaryfilereal8(name, 5, 0.0, 2, vd::nolfe, unitsparsermod::parseunits("L^-1/3 * T"));
    save_nprop::frame::announce(" Saving overland friction");
    const std::string t = vr_data::timetext(vd::steady_state);
    bf::write_r8_2d(
        name, t, 1, vd::nolfe,
        bf::View2<double>(vd::xyfrictionsave.data(), vd::nolfe, 2, 1, vd::xyfrictionsave.size(1)));
}

void outputnewtonresidual() {
    residual_file("newton_residual_pm", "o.newton_residual_pm.", " Saving Newton residual", vd::gb);
}

void updatecumulativenewtonresidual() {
    if (!listedenabled("cumulative_newton_residual_pm") || !vd::newtonsolve) return;
    sum_room();
    for (int i = 1; i <= vd::nunk; ++i) vd::cumulative_gb(i) += std::abs(vd::gb(i));
}

void outputcumulativenewtonresidual() {
    if (!listedenabled("cumulative_newton_residual_pm") || !vd::newtonsolve) return;
    sum_room();
    residual_file("cumulative_newton_residual_pm", "o.cumulative_newton_residual_pm.",
                  " Saving cumulative Newton residual", vd::cumulative_gb);
    vd::cumulative_gb.fill(0.0);
}

}  // namespace tnw
