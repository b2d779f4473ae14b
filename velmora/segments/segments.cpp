// Local numbering of the segments (node pairs) of a porous-medium element and their geometry. The
// segment numbers are those the pre-processor writes into segment set files.
#include "velmora/segments/segments.h"

#include <cmath>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::segments {

int nsegments() {
    if (vr_data::blockel) return static_cast<int>(segid_block.size());
    if (vr_data::tetramesh) return static_cast<int>(segid_tetra.size());
    return static_cast<int>(segid_prism.size());
}

std::array<int, 2> segmentpositions(int seg) {
    if (vr_data::blockel) return segid_block[seg - 1];
    if (vr_data::tetramesh) return segid_tetra[seg - 1];
    return segid_prism[seg - 1];
}

void getsegmentinfo(int element, int seg, int& count, std::array<int, 2>& nodes, double& x, double& y,
                    double& z, double& length, double& hlength) {
    const std::array<int, 2> pos = segmentpositions(seg);
    count = 2;
    nodes[0] = vr_data::in(pos[0], element);
    nodes[1] = vr_data::in(pos[1], element);
    const double x1 = vr_data::x(nodes[0]), y1 = vr_data::y(nodes[0]), z1 = vr_data::z(nodes[0]);
    const double x2 = vr_data::x(nodes[1]), y2 = vr_data::y(nodes[1]), z2 = vr_data::z(nodes[1]);
    x = 0.5 * (x1 + x2);
    y = 0.5 * (y1 + y2);
    z = 0.5 * (z1 + z2);
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    length = std::sqrt(dx * dx + dy * dy + dz * dz);
    hlength = vr_data::yvert ? std::sqrt(dx * dx + dz * dz) : std::sqrt(dx * dx + dy * dy);
}

}  // namespace tnw::segments
