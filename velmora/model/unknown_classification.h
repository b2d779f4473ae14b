// Which flow domain a number of the global unknown vector belongs to, and which porous-medium node
// it stands for. Pure lookups of the unknown numbering; safe from any thread.
#pragma once

#include <string>

namespace tnw {

// Domain code: 1 porous medium (also cut-off-wall duplicates, 0, negatives and numbers beyond
// every block), 2 fracture, 3 dual continuum, 4 overland, 5 channel, 6 well, 7 tile.
int unknowntodomainid(int unknown);
// Two-letter domain flag: "pm", "df", "dc", "of", "cf", "wf" or "tf".
std::string unknowntodomainflag(int unknown);
// Porous-medium node of the unknown; the unknown itself for porous-medium and unmatched numbers.
int unknowntopmnode(int unknown);

}  // namespace tnw
