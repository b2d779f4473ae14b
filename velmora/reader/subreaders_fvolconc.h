// Reader of the fluid-volume concentration threshold sets of the transport input.
#pragma once

namespace tnw {

// Reads the threshold sets from vr_data::igen and prepares vwaternodal and ifvolconc. Needs nn,
// nspeciesmob, overland_flow, nndual, nnolf and nnolf_shared.
void readfluidvolumeconcthresh();

}  // namespace tnw
