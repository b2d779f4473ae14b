#include "velmora/output/mass_balance_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void updatemaxwaterdeptholf(const rt::Array<double>&) {
    fatalerror("updatemaxwaterdeptholf: not available in this build.");
}

void updatemaxwaterdepthchan(const rt::Array<double>&) {
    fatalerror("updatemaxwaterdepthchan: not available in this build.");
}

}  // namespace tnw
