// State of the per-step updates of time-varying properties and of the run-time controls around the
// time loop: the zonation panels applied last, the watch list, the debug switches of the solutions
// and the multi-model exchange unit.
#include "velmora/model/vr_data/updates.h"

namespace tnw::vr_data {

rt::Array<int> watch;
std::string debug_krw_output_file;

}  // namespace tnw::vr_data
