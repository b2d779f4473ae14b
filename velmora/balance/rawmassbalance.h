// The raw transport mass-balance file of a species: the rates through every kind of boundary
// condition, sources, reactions, storage per domain, exchanges between domains and the balance
// error, one row per accepted step. One column list serves the header and the row writer.
#pragma once

#include <string>
#include <vector>

namespace tnw {

// One column of the raw mass-balance rows.
struct RawMassBalanceColumn {
    std::string name;
    // Dimension text; resolved for the species unless the column is the time.
    std::string dimension;
    bool perspecies = true;
};

// The columns of species `species`, in row order, under the switches of the model.
std::vector<RawMassBalanceColumn> rawmassbalancecolumns(int species);
// Opens the raw mass-balance file of species `species` on a new unit in vr_data::ispmb(species),
// catalogues it and, unless the run appends to old output, writes its header.
void openrawmassbalancefile(int species);

}  // namespace tnw
