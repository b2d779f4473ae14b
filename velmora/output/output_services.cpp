/*
 * Output calls of which two stop the run whenever they are reached, one stops it only when time
 * averages were requested, and one returns the unit of the shared output-file writer.
 */
#include "velmora/output/output_services.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/outputfiles.h"

namespace tnw {

void book_keep() { fatalerror("book_keep: not available in this build."); }
void flushmbalflowfilebuffers() { fatalerror("flushmbalflowfilebuffers: not available in this build."); }

void writefiletimeaverage() {
    // A run without requests passes through here unharmed; a single request is enough to stop it.
    if (outputfiletimeaverage::navg <= 0) return;
    fatalerror("writefiletimeaverage: not available in this build.");
}

int outfilewriter_fileunit() { return vr_data::outfilewriter.fileunit(); }

}  // namespace tnw
