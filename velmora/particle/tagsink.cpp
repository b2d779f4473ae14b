// Sink nodes from the boundary fluxes of the step just solved.
#include "velmora/particle/tagsink.h"

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {

namespace {

// The nodal flux array of a flow condition type that can make sinks (the sink column of the type
// table, narrower on purpose than the flux arrays plotbc shows), or null.
const rt::Array<double>* sinkflux(int type) {
    const bc_data::bctypeinfo* t = bc_data::bctypeof(type);
    return t != nullptr && t->equation == 1 && t->sink ? t->flux : nullptr;
}

}  // namespace

void tagsink() {
    namespace vd = vr_data;
    auto& tr = trace_particle::tr;
    if (!tr.sink.allocated()) {
        check_alloc(tr.sink.allocate(vd::nn), "Particle tracking sink arrays");
        check_alloc(tr.sinkbc.allocate(vd::nn), "Particle tracking sink arrays");
    }
    tr.sink.fill(false);
    tr.sinkbc.fill(0);
    const double sigma = vd::backward_trace_particle ? -1.0 : 1.0;
    for (int i = 1; i <= bc_data::nbc; ++i) {
        if (bc_data::bc_equation(i) != 1) continue;
        const rt::Array<double>* q = sinkflux(bc_data::bc_type(i));
        if (q == nullptr || !q->allocated()) continue;
        const auto& list = bc_data::bc_nodelist(i);
        for (int k = 1; k <= list.size; ++k) {
            const int n = list.node(k);
            if (n < 1 || n > vd::nn || n > q->size()) continue;
            if ((*q)(n)*sigma < 0.0) {
                tr.sink(n) = true;
                tr.sinkbc(n) = i;
            }
        }
    }
    if (vd::overland_flow) {
        const int s = vd::nn / vd::nz;
        for (int n = vd::nn - s + 1; n <= vd::nn; ++n) {
            tr.sink(n) = true;
            tr.sinkbc(n) = bc_data::nbc + 1;
        }
    }
}

}  // namespace tnw
