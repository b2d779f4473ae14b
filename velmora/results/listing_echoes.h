// Echoes of nodal results into the listing file, written after the matching result file when the
// model asks for them (vr_data::echo_to_output).
#pragma once

#include <functional>

namespace tnw::listing_echoes {

// Pair forms: A is " n  value", B is "  n  value"; the value as E18.9E3.
enum class PairForm { a, b };

// Writes count (number, value) pairs, four per line; no pairs write an empty line.
void echo_pairs(int unit, PairForm form, int count, const std::function<int(int)>& number,
                const std::function<double(int)>& value);

// The heads of every flow domain; steady selects the steady-state titles.
void echo_heads(int unit, bool steady);

// The compaction of the porous-medium nodes.
void echo_compaction(int unit);

// The concentrations of species k in every domain present.
void echo_concentrations(int unit, int k);

// The concentration of chemical component m at the porous-medium nodes.
void echo_chemical(int unit, int m);

}  // namespace tnw::listing_echoes
