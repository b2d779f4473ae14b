#include "velmora/model/vr_data/updates.h"

namespace tnw::vr_data {

rt::Array<int> watch;
std::string debug_krw_output_file;

}  // namespace tnw::vr_data
