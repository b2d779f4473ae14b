// Boundary fluxes of the conditions that act on the solution itself: free drainage, rivers and
// drains, fluid transfer, surface outflow, reservoirs, and potential evapotranspiration.
#include "velmora/bc/bc_data.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/potentialet.h"
#include "velmora/bc/reservoirbc.h"
#include "velmora/bc/riverdrain.h"
#include "velmora/bc/surfaceoutflow.h"
#include "velmora/flow_interpreter/tnw_bcflux_walks.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::tnw_routines {

namespace vd = vr_data;

namespace {

// One flux per condition at the first node of its list.
void firstnodeflux(int c, double q, double& qin, double& qout, tnwdomaintype* d) {
    qin = q > 0.0 ? q : 0.0;
    qout = q > 0.0 ? 0.0 : q;
    const auto& list = bc_data::bc_nodelist(c);
    if (!d || list.size < 1) return;
    int u = 0;
    pm_node_to_nunk(bc_data::bc_domain(c), list.node(1), u);
    recordbcflux(d, u, c, q, false);
}

}  // namespace

void flowbcfreedrainage(int c, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    freedrainagewalk(c, bcwalk::Adding{c, qin, qout, d});
}

void flowbcsimpleriver(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    bcwalk::nodelist(c, [&](int i, int n, int u) {
        if (u == 0) return;
        const double q = simpleriverflux(c, p, i, n, u);
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, false);
    });
}

void flowbcsimpledrain(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    bcwalk::nodelist(c, [&](int i, int n, int u) {
        if (u == 0) return;
        const double q = simpledrainflux(c, p, i, n, u);
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, true);
    });
}

void flowbcfluidtransfer(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    fluidtransferwalk(c, p, bcwalk::Adding{c, qin, qout, d});
}

void flowbccriticaldepth(int c, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    criticaldepthwalk(c, bcwalk::Adding{c, qin, qout, d});
}

void flowbczerodepthgradient(int c, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    zerodepthgradientwalk(c, bcwalk::Adding{c, qin, qout, d});
}

void flowbccriticaldepthchan(int c, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    const int dom = bc_data::bc_domain(c);
    bcwalk::nodelist(c, [&](int, int n, int u) {
        if (u == 0) return;
        const double q = criticaldepthchanflux(dom, n, u, false);
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, false);
    });
}

void flowbcreservoir(int c, double& qin, double& qout, tnwdomaintype* d) {
    firstnodeflux(c, -vd::reservoir_dsdt(c), qin, qout, d);
}

void flowbcreservoirspillway(int c, double& qin, double& qout, tnwdomaintype* d) {
    firstnodeflux(c, -vd::resspilldata(spillrecord(c)).dsdt, qin, qout, d);
}

namespace {

// Records the losses of a potential evapotranspiration condition: surface water at the overland
// nodes when the overland domain is interpreted (in the porous medium when the overland flow is on
// its unknowns), transpiration and soil evaporation when the porous medium is, in the dual domain
// for a condition of the dual continuum.
class PetRecord final : public PetWalkSink {
  public:
    PetRecord(int c, int dcode, double& qout, tnwdomaintype* d, tnwdomaintype* subsurface)
        : c_(c), dcode_(dcode), qout_(qout), d_(d), sub_(subsurface) {}
    void flux(PetStage stage, const PetFace&, int u, int, double q, double) override {
        using namespace interface_flow_model_mod;
        const bool surface = stage == PetStage::surface;
        const bool mine =
            surface ? dcode_ == kind_olf || (dcode_ == kind_pm && sharespm(kind_olf)) : dcode_ != kind_olf;
        if (!mine) return;
        qout_ -= q;
        if (u > 0) recordbcflux(surface ? d_ : sub_, u, c_, -q, true);
    }

  private:
    int c_, dcode_;
    double& qout_;
    tnwdomaintype* d_;
    tnwdomaintype* sub_;
};

}  // namespace

void flowbcpotentialet(int c, int p, int dcode, double& qin, double& qout, tnwdomaintype* d) {
    using namespace interface_flow_model_mod;
    qin = qout = 0.0;
    tnwdomaintype* sub = d;
    if (d && bc_data::bc_domain(c) == kind_dual && dcode == kind_pm) {
        const int k = model.domainmap(kind_dual);
        sub = k > 0 ? &model.domains(k) : nullptr;
    }
    PetRecord sink(c, dcode, qout, d, sub);
    potentialetwalk(c, p, sink, vd::olf_scheme == 1);
}

}  // namespace tnw::tnw_routines
