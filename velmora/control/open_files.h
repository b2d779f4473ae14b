// The opening of a run's output files at set-up: the listing file with the run header and problem
// title, the end-of-run head and concentration files, the progress file and the time-series files
// the model's switches ask for, in one fixed order.
#pragma once

#include <string>

namespace tnw {

// Opens the listing file and every output file of the run; runs once, before the first time step.
void open_files();
// Closes the end-of-run head or concentration file on unit and puts it in place of the file of
// that name. Until then the file is written under a temporary name, so a run that fails keeps the
// previous run's file. Nothing when the unit is not open.
void commitlasttimefile(int unit);
// The temporary name under which the end-of-run file name is written.
std::string lasttimetempname(const std::string& name);

}  // namespace tnw

namespace tnw::openfilesmod {

// Stops with an input error when the name of any item of the model whose name becomes part of a
// time-series file name (water-table points, observation and isotherm wells, node sets,
// hydrographs, volumes, areas, walls, interpolated points, transport sets) holds "/" or "",
// before any of these files is created.
void checkoutputitemnames();

}  // namespace tnw::openfilesmod
