// The Newton and time-step control files of a run: Newton summary, detailed Newton iterations,
// adaptive time-step measures, flow divergence details and time-step reductions.
#pragma once

namespace tnw::openfilesmod {

// Opens the files the switches ask for, with their legends and headers; an appending run keeps
// them whole and writes one restart line into each instead of the header.
void opennewtonfiles();

}  // namespace tnw::openfilesmod
