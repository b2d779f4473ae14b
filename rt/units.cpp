#include "rt/units.h"

namespace tnw::rt {
// Temporary: replaced by the unit table.
void flush_all() {}
}  // namespace tnw::rt
