// Text output of the travel-time analysis: observation-well density files, inflow and outflow
// distributions, and the statistics files of the end of the run.
#pragma once

#include <string>

namespace tnw {

// One row per observation slot and call; the files are opened on the first step.
void write_obs_pdf_files();
// One row of the inflow/outflow distributions and one of their weighted global value.
void inout_pdfs(int isp, double t);
// End-of-run statistics files of PDF and CDF mode.
void age_statistics_write_pdf();
void age_statistics_write_cdf();
// Element statistics of the overland block of the control-plane densities starting at entry first.
void age_statistics_write_pdf_olf(int first);
// Slot 2, 3 or 4 opens that file and writes its header; -2, -3, -4 frees its unit.
void open_write_age_files(int slot);

// Opens a formatted text file afresh on unit; a failed open stops the run.
void open_replace(int unit, const std::string& name);

}  // namespace tnw
