// Units and buffers of the run's time-series files opened at set-up that no other state area
// keeps (water balance, wall leakage, flux nodes, node sets, balances by part of the model, snow,
// water volumes, soil balance).
#include "velmora/model/vr_data/timeseriesfiles.h"

namespace tnw::vr_data {

rt::Array<filebuffermod::FileBuffer> wallleakbuf;

}  // namespace tnw::vr_data
