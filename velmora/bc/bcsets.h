// The node, face and segment sets of the boundary conditions: reading the set files (the prefix,
// "o.node_set.", "o.face_set." or "o.seg_set." and the set name), turning face and segment lists
// into sorted node lists, and the uniform control-volume weights.
#pragma once

#include <string>
#include <string_view>

#include "velmora/bc/bc_data.h"

namespace tnw {

// Which set a condition type reads.
enum class bcsetkind { none, node, face, segment };
bcsetkind bcsetkindoftype(int type);
// The set file of condition ibc by its type and set name ("" when the type reads no set).
std::string bcsetfilename(int ibc);

// Read a set file into a list. Every number is checked against the mesh and the element kind's
// tables as it is read; bcname names the condition in the messages.
void getnodelist(const std::string& file, bc_data::bcnodelist& list, std::string_view bcname = {});
void getfacelist(const std::string& file, bc_data::bcfacelist& list, std::string_view bcname = {});
void getsegmentlist(const std::string& file, bc_data::bcseglist& list, std::string_view bcname = {});

// Warns once when the set of condition ibc lists an item more than once where each entry adds its
// own share: a node of a condition that adds a flux, a conductance or a weight per listed node
// (a held head holds the node once, whatever the repeats), a face or a segment of any condition.
void warnsetrepeats(int ibc);

// Builds bc_nodelist(ibc) from the distinct nodes of its face or segment list, in ascending order.
void facelist_to_nodelist(int ibc);
void segmentlist_to_nodelist(int ibc);

// Control-volume weights of every condition that asks for them, from the current nodal volumes.
void updatebcuniformcvweights();

}  // namespace tnw
