#include "velmora/update/preprocess_all.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void preprocess_all() { fatalerror("preprocess_all: not available in this build."); }

}  // namespace tnw
