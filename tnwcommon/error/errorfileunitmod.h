// State shared by every error and warning report: the unit that receives the reports besides
// standard error, and whether a stop report has already been made.
#pragma once

namespace tnw::errorfileunitmod {

// Error logging unit: the listing file once it is open (set by the output-file opener); 0 or less
// means reports go to standard error only.
inline int ierrlogunit = 0;
// Set by the first stop report and never cleared; read and written only inside the critical
// section tnwerror.
inline bool errorreported = false;

// Makes unit the error logging unit.
void seterrorloggingfileunit(int unit);

}  // namespace tnw::errorfileunitmod
