// Local numbering of the faces of a porous-medium element and their geometry. The face numbers are
// those the pre-processor writes into face set files, so the tables are part of the model format.
#include "velmora/faces/faces.h"

#include <cmath>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::faces {

int nfaces() {
    if (vr_data::blockel) return static_cast<int>(faceid_block.size());
    if (vr_data::tetramesh) return static_cast<int>(faceid_tetra.size());
    return static_cast<int>(faceid_prism.size());
}

int facepositions(int face, std::array<int, 4>& positions) {
    if (vr_data::blockel) {
        positions = faceid_block[face - 1];
        return positions[3] != 0 ? 4 : 3;
    }
    if (vr_data::tetramesh) {
        const auto& row = faceid_tetra[face - 1];
        positions = {row[0], row[1], row[2], 0};
        return 3;
    }
    positions = faceid_prism[face - 1];
    return positions[3] != 0 ? 4 : 3;
}

double trianglearea(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                    double z3) {
    const double ax = x2 - x1, ay = y2 - y1, az = z2 - z1;
    const double bx = x3 - x1, by = y3 - y1, bz = z3 - z1;
    const double cx = ay * bz - az * by;
    const double cy = az * bx - ax * bz;
    const double cz = ax * by - ay * bx;
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

void getfaceinfo(int element, int face, int& count, std::array<int, 4>& nodes, double& x, double& y,
                 double& z, double& area, double& parea, std::array<float, 4>& weights) {
    std::array<int, 4> pos{};
    count = facepositions(face, pos);
    std::array<double, 4> px{}, py{}, pz{};
    x = y = z = 0.0;
    for (int k = 0; k < count; ++k) {
        nodes[k] = vr_data::in(pos[k], element);
        px[k] = vr_data::x(nodes[k]);
        py[k] = vr_data::y(nodes[k]);
        pz[k] = vr_data::z(nodes[k]);
        x += px[k];
        y += py[k];
        z += pz[k];
    }
    x /= count;
    y /= count;
    z /= count;

    area = trianglearea(px[0], py[0], pz[0], px[1], py[1], pz[1], px[2], py[2], pz[2]);
    if (count == 4) area += trianglearea(px[0], py[0], pz[0], px[2], py[2], pz[2], px[3], py[3], pz[3]);

    // Projection on the horizontal plane: the vertical coordinate (z, or y when y is vertical) is 0.
    std::array<double, 4>& vert = vr_data::yvert ? py : pz;
    vert.fill(0.0);
    parea = trianglearea(px[0], py[0], pz[0], px[1], py[1], pz[1], px[2], py[2], pz[2]);
    if (count == 4) parea += trianglearea(px[0], py[0], pz[0], px[2], py[2], pz[2], px[3], py[3], pz[3]);

    weights.fill(count == 4 ? 0.25f : 1.0f / 3.0f);
}

}  // namespace tnw::faces
