// Nodal properties of the two nodes of a 1-D element (well, tile drain, channel): node and unknown
// numbers, current, old and perturbed heads, length and volume, flow area, wetted perimeter and
// conductivity along the element with their perturbed values, relative conductance, fill
// fractions, storage coefficients and the upstream node.
//
// Wells and tiles are circular pipes whose fill follows the pressure head; a pipe filled with
// porous material takes the properties of its filling's zone. Channels are open sections whose
// unknown is the water depth, with Manning friction. Arrays have room for eight nodes, of which
// entries 0 and 1 (the element's two nodes) are used.
#pragma once

#include <utility>
#include <vector>

namespace tnw {

// Nodes per 1-D element.
inline constexpr int NLNLOC = 2;

// Properties of element `element` of the domain vr_data::processing_1d (5 channels, 6 wells,
// 7 tiles). upstream(0, 1) and upstream(1, 0) (upstream[0][1], upstream[1][0]) hold the upstream
// node, 1 or 2. A filled pipe whose filling zone takes element-wise conductivity, storage or
// porosity stops the run with an input error naming the well or tile zone.
void get_1d_prop(int element, int& zone, int* nodes, int* unknowns, double& volume, float& phi, double* h,
                 double* ho, double* hp, double* z, double* kr, double* k, double* a, double& length,
                 double* krp, double* kp, double* ap, double* s, double* so, double* sp,
                 int (&upstream)[8][8], double* p, double* pp, double& f, double* x, double* xp);

// Pipe properties of a well or tile element; may raise h, ho and hp to the pipe's lowest head.
void welltileprop(int element, int& zone, const int* nodes, double* h, const double* z, double* hp,
                  double* ho, double* a, double* p, double& length, double& volume, double* k, double* kr,
                  double* s, double* so, double* ap, double* pp, double* kp, double* krp, double* sp);
// The smallest depth of a channel node: chanprop raises a depth below it to it.
inline constexpr double channel_smallest_depth = 1e-8;
// The floor of every channel, well and tile unknown of its own (a coupling scheme other than 0), in
// increasing order of the unknowns: for a channel node its smallest depth, for a pipe node the
// lowest of the lowest heads of the zones of its elements. The nodal properties raise a value below
// it to it in every element of the node, so the node's equations are the same at any value below.
// None in a saturated run, whose pipes are full and whose channel unknowns are heads.
std::vector<std::pair<int, double>> line_floors();
// Section properties of a channel element; raises h, ho and hp to at least the smallest depth.
void chanprop(int element, int& zone, const int* nodes, double* h, double* z, double* hp, double* ho,
              double* a, double* p, double* t, double& length, double& volume, double* k, double* kr,
              double* ap, double* pp, double* tp, double* kp, double* krp);
// Circle of radius r filled to depth d (and to the old depth d_old, the perturbed depth d_pert):
// wetted perimeter, area and top width at d, the old area, and perimeter and area at d_pert.
void pipeprop(double d, double d_old, double d_pert, double r, double& p, double& a, double& top,
              double& a_old, double& p_pert, double& a_pert);
// Specific storage of a compressible porous medium from its compression index (not used by the
// flow assembly).
double sspm_cons(double cc, double level_a, double level_b, double& eff_stress, double sigma0,
                 double& void_ratio, double e0);

}  // namespace tnw
