#include "velmora/model/vr_data/timeseriesfiles.h"


namespace tnw::vr_data {

rt::Array<filebuffermod::FileBuffer> wallleakbuf;


}  // namespace tnw::vr_data
