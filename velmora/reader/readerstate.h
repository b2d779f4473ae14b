// Settings of the model file reader itself that are not part of the model state.
#pragma once

namespace tnw::readerstate {

// The output-file catalogue switch of the general model file (section 1); not kept in vr_data.
inline bool outputcatalogue = false;
// Every record read from the model files is listed on standard error with the bytes asked for and
// the bytes it held; set from the environment variable TNW_TRACE_RECORDS or by a caller.
inline bool trace_records = false;

}  // namespace tnw::readerstate
