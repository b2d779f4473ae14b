// The per-domain extraction of the interpreted flow (element fluxes and storages, then boundary
// fluxes, domain by domain) and the report of the nodal balance errors.
#include <cstring>
#include <string>
#include <string_view>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::tnw_routines {

namespace vd = vr_data;
using namespace interface_flow_model_mod;

void say(std::string_view text) {
    char line[128];
    if (text.size() >= sizeof line) {
        rt::write_list(rt::stdout_unit, text);
        rt::write_list(vd::ilst, text);
        return;
    }
    line[0] = ' ';
    std::memcpy(line + 1, text.data(), text.size());
    const std::string_view record(line, text.size() + 1);
    rt::write_line(rt::stdout_unit, record);
    rt::write_line(vd::ilst, record);
}

namespace {

std::string resultline(std::string_view label, double v) {
    return std::string(label) + rt::fmt("(ES23.15E3)", v);
}

void writeresult(int unit, std::string_view label, double v) {
    rt::write_line(unit, " " + resultline(label, v));
}

// The domains in local order: kind code, the three progress texts and the balance title.
struct DomainPass {
    int code;
    int dims;
    const char* getting;
    const char* bc;
    const char* storage;
    const char* title;
};
constexpr DomainPass passes[] = {
    {kind_pm, 3, "... ...Getting porous media fluxes 3D", "... ...Getting BC fluxes acting in porous media",
     "... ...Processing storage changes in porous media", "Porous medium domain"},
    {kind_dual, 3, "... ...Getting dual continuum fluxes 3D",
     "... ...Getting BC fluxes acting in dual continuum",
     "... ...Processing storage changes in dual continuum", "Dual continuum domain"},
    {kind_olf, 2, "... ...Getting overland media fluxes 2D",
     "... ...Getting BC fluxes acting in overland media",
     "... ...Processing storage changes in overland media", "Overland flow domain"},
    {kind_frac, 2, "... ...Getting fracture fluxes 2D", "... ...Getting BC fluxes acting in fracture media",
     "... ...Processing storage changes in fracture media", "Fracture domain"},
    {kind_chan, 1, "... ...Getting channel media fluxes 1D",
     "... ...Getting BC fluxes acting in channel media", "... ...Processing storage changes in channel media",
     "Channel domain"},
    {kind_well, 1, "... ...Getting well media fluxes 1D", "... ...Getting BC fluxes acting in well media",
     "... ...Processing storage changes in well media", "Well domain"},
    {kind_tile, 1, "... ...Getting tile media fluxes 1D", "... ...Getting BC fluxes acting in tile media",
     "... ...Processing storage changes in tile media", "Tile domain"},
};

}  // namespace

void get_model_fluxes_tnw(model_components& model) {
    using namespace vr_data;
    // The 3-D passes zero their own domains' neighbour fluxes and storages.
    const int pm = model.domainmap(kind_pm), dual = model.domainmap(kind_dual);
    for (int i = 1; i <= model.numdomains; ++i) {
        tnwdomaintype& d = model.domains(i);
        if (i != pm && i != dual) {
            d.clearstorage(numthread);
            d.clearneighborflux(numthread);
        }
        d.clearexchflux(numthread);
        d.clearbcflux();
    }
    for (const DomainPass& p : passes) {
        // A domain on the porous-medium unknowns adds its elements' flows into the porous medium,
        // whose pass books its conditions.
        const bool shared = sharespm(p.code);
        const int k = shared ? model.domainmap(kind_pm) : model.domainmap(p.code);
        if (k == 0) continue;
        if (!shared) say(p.getting);
        if (p.dims == 3) {
            processing_3d = p.code;
            get_flux_3d(k, model);
        } else if (p.dims == 2) {
            processing_2d = p.code;
            get_flux_2d(k, model);
        } else {
            processing_1d = p.code;
            get_flux_1d(k, model);
        }
        if (shared) continue;
        say(p.bc);
        get_flux_bc(k, model);
        say(p.storage);
    }
    // The conditions acting at each node, listed in the pass that recorded them, so that a later
    // pass with the same conditions finds its lists complete.
    for (int i = 1; i <= model.numdomains; ++i) model.domains(i).indexbcs();
}

namespace check_model_fluid_balance_tnw_detail {

void writemodelbalance(double maximum, double minimum, double sum) {
    for (int unit : {rt::stdout_unit, vd::ilst}) {
        writeresult(unit, "Max error: ", maximum);
        writeresult(unit, "Min error: ", minimum);
        writeresult(unit, "Sum error: ", sum);
    }
}

}  // namespace check_model_fluid_balance_tnw_detail

void check_model_fluid_balance_tnw(model_components& model) {
    double total = 0.0;
    for (const DomainPass& p : passes) {
        const int k = model.domainmap(p.code);
        if (k == 0) continue;
        say(p.title);
        double mn = 0.0, mx = 0.0, sum = 0.0;
        model.domains(k).updatebalance(mn, mx, sum);
        check_model_fluid_balance_tnw_detail::writemodelbalance(mx, mn, sum);
        total += sum;
    }
    for (int unit : {rt::stdout_unit, vd::ilst}) {
        rt::write_list(unit, "Full Model");
        writeresult(unit, "Sum error: ", total);
    }
}

}  // namespace tnw::tnw_routines
