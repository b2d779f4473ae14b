// Sink nodes of the step being traced: nodes where a flow condition takes water out of the model
// (brings it in, when tracing backward), and the top sheet when overland flow is modelled.
#pragma once

namespace tnw {

// Rebuilds trace_particle::tr.sink and sinkbc from the boundary fluxes of the step just solved.
void tagsink();

}  // namespace tnw
