/*
 * Provides storage for an array; the scalar run state is defined inline in the header.
 */
#include "velmora/model/vr_data/flowbc.h"

namespace tnw::vr_data {

rt::Array<BdLinkType> bdlink;

}  // namespace tnw::vr_data
