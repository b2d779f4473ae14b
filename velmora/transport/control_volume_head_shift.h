// The head shifts of the control-volume pairs, kept between assemblies. A brick or prism whose
// control-volume fluxes run over its two-point pairs drives them by heads shifted per node, so
// that each node's net pair flow is the flow element's (assembly_advection_trans.cpp). The shift
// depends on the flow alone (the heads, the pair weights, the conductance factors), not on the
// species or the concentrations, yet every species and every flux-limiter round assembles the
// element again. So each element keeps the shift it last formed, under a digest of everything it
// was formed from, and takes it back while the digest stands: a new flow solution, an iteration of
// the density loop, a repeated step or a restart gives new inputs and a new shift, and a kept one
// is the very result that forming it again would give. The digest takes the factors as the species
// hands them, so a species that scales them (heat, a reversed flow) forms a shift of its own. Two
// different inputs of one element with the same 64-bit digest would share a shift: about one
// chance in 2^64 at each assembly. A saturated brick on the block's tables keeps nothing: its
// shift is a fixed gain on each sign pattern of its heads (BrickSpectra), formed in fewer
// operations than a digest takes.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tnw::head_shift {

// How the assembly comes by the shifts: kept while their inputs stand, formed in every assembly
// (the same results), or not formed at all (the pairs then carry the unshifted heads: not a
// result). The last two are for measurement only.
enum class Use { kept, formed, skipped };
inline Use use = Use::kept;

// One element's kept shift: the digest of its inputs (0 when none is kept), whether it shifts, and
// the shift of each local node.
struct Record {
    std::uint64_t digest = 0;
    bool shifted = false;
    double dh[8] = {};
};

// Serially before the element loop of a 3-D assembly pass (vr_data::processing_3d) over count
// elements of n nodes: opens the pass's kept shifts for the loop; the end of the scope closes
// them. The flow state (heads, elevations, fluid properties) is taken as the scope opens and
// stands for the loop. Nothing is kept outside control-volume advection of bricks and prisms, nor
// for saturated bricks on the block tables (their spectra form the shift anew at less cost).
class Scope {
  public:
    Scope(int count, int n);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// The kept record of pass element j while a scope is open, else nullptr (the caller forms the
// shift and keeps nothing). Each element of a loop is one thread's, and so is its record.
Record* record(int j);

// The shift dh of an element's n nodes (8 or 6, 1-based) whose two-point pairs have the
// conductances c[i][j] = c[j][i], to the defects d of its nodal flows: (L + scale 1 1^T) dh = d,
// L the pairs' Laplacian and the rank-one term fixing the constant (dh sums to zero where d does).
// A brick whose pairs have one conductance per offset of its corners takes the closed form, any
// other element the elimination. False without a connected set of pairs (no shift).
bool solve_shift(int n, const double (&c)[9][9], const double (&d)[9], double scale, double (&dh)[9]);

// The elimination with partial pivoting, for any element; false where a pivot falls below 1e-10
// scale.
bool solve_shift_by_elimination(int n, const double (&c)[9][9], const double (&d)[9], double scale,
                                double (&dh)[9]);

// The closed form for a brick (nodes 1-4 the bottom sheet counter-clockwise from the origin, 5-8
// the top one above them). Where each pair's conductance is that of every pair of its offset (x,
// y, z, the face and the body diagonals; so with one conductance tensor over the element and equal
// pair weights), the Laplacian is a convolution on the corners' group {0,1}^3 and the eight sign
// patterns of the corners are its eigenvectors: the shift is the transform of d divided by the
// eigenvalues and transformed back. False, and dh untouched, where the pairs differ within an offset
// or a pattern's eigenvalue is below 1e-6 scale (nearly unconnected: the elimination decides).
bool solve_brick_shift(const double (&c)[9][9], const double (&d)[9], double scale, double (&dh)[9]);

// The block's fixed conductance tables along x, y and z by their sign-pattern spectra. Where each
// table's pairs (i < j) have one value per offset of their corners, as the block's own tables have,
// a saturated brick's own couplings fx T1 + fy T2 + fz T3 are, like its two-point pairs (the edges'
// -f/2), a convolution on the corners' group, and the eight sign patterns of the corners
// diagonalise both. The block's tables give each pattern s one ratio of the two, whatever the
// conductances: 1 for the linear patterns, 1/3 for the bilinear ones and 1/9 for the trilinear one.
// The shift of pattern s is then gain[s] = ratio - 1 times the pattern's part of the heads.
struct BrickSpectra {
    const double* table[3] = {};  // the tables (8 x 8, column-major) they are of
    double gain[8] = {};
};

// The spectra of the open scope (set as it opens), and whether they stand.
inline BrickSpectra scope_spectra;
inline bool scope_spectra_open = false;

// The spectra of the block tables while a scope is open over saturated bricks without cross terms
// or dropped pairs and the tables have that form, else nullptr (the shift is then formed from its
// pairs).
inline const BrickSpectra* brick_spectra() {
    return scope_spectra_open ? &scope_spectra : nullptr;
}

// The transform over the corners' sign patterns: v[s] becomes the sum over the corners x of
// (-1)^(bits of s & x) v[x]. Its own inverse but for a factor 8.
inline void sign_transform(double (&v)[8]) {
    const auto butterfly = [&v](int a, int b) {
        const double p = v[a], q = v[b];
        v[a] = p + q;
        v[b] = p - q;
    };
    butterfly(0, 1), butterfly(2, 3), butterfly(4, 5), butterfly(6, 7);
    butterfly(0, 2), butterfly(1, 3), butterfly(4, 6), butterfly(5, 7);
    butterfly(0, 4), butterfly(1, 5), butterfly(2, 6), butterfly(3, 7);
}

// A saturated brick's shift by the spectra, its own couplings fx, fy, fz times the spectra's tables
// (no cross terms, no pair dropped) and its two-point pairs the edges' -fx/2, -fy/2, -fz/2, at the
// heads hh of its nodes (the brick's node order, nodes 1-4 the bottom sheet counter-clockwise from
// the origin, 5-8 above them): 1 with the shift in dh, 0 where there is nothing to shift (no flow,
// or heads whose patterns of other ratios are round-off of the others: linear ones), -1 where a
// direction is nearly unconnected (below 1e-6 of the best connected) and the pairs' solve decides.
inline int brick_shift_by_spectra(const BrickSpectra& s, double fx, double fy, double fz,
                                  const double (&hh)[8], double (&dh)[8]) {
    const double largest = std::max(fx, std::max(fy, fz));
    if (!(largest > 0.0)) return 0;
    if (!(std::min(fx, std::min(fy, fz)) >= 1e-6 * largest)) return -1;
    // The heads by corner (nodes 3 and 4, 7 and 8 change places), less the first node's: the
    // constant pattern carries no flow.
    const double h0 = hh[0];
    double v[8] = {0.0, hh[1] - h0, hh[3] - h0, hh[2] - h0, hh[4] - h0, hh[5] - h0, hh[7] - h0, hh[6] - h0};
    sign_transform(v);
    double defect = 0.0, size = 0.0;
    for (int p = 1; p < 8; ++p) {
        defect = std::max(defect, std::fabs(s.gain[p] * v[p]));
        size = std::max(size, std::fabs(v[p]));
    }
    if (defect <= 1e-12 * size) return 0;
    v[0] = 0.0;
    for (int p = 1; p < 8; ++p) v[p] *= s.gain[p];
    sign_transform(v);
    dh[0] = 0.125 * v[0], dh[1] = 0.125 * v[1], dh[2] = 0.125 * v[3], dh[3] = 0.125 * v[2];
    dh[4] = 0.125 * v[4], dh[5] = 0.125 * v[5], dh[6] = 0.125 * v[7], dh[7] = 0.125 * v[6];
    return 1;
}

// The digest of the switches, tables and flow state every element of the open pass reads (set by
// the scope).
inline std::uint64_t scope_seed = 0;

// The digest of an element's inputs: the open scope's seed (the model's switches and tables, the
// heads, elevations and fluid properties of every node), then each value of the element's own in a
// fixed order.
class Digest {
  public:
    Digest() : h_(scope_seed ^ kPrime3) {}
    void add(double v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        mix(b);
    }
    void add(int v) { mix(static_cast<std::uint32_t>(v)); }
    // Never 0, the mark of no kept record.
    std::uint64_t value() const {
        std::uint64_t h = h_;
        h ^= h >> 33;
        h *= kPrime2;
        h ^= h >> 29;
        h *= kPrime3;
        h ^= h >> 32;
        return h == 0 ? 1 : h;
    }

  private:
    static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full,
                                   kPrime3 = 0x165667B19E3779F9ull;
    void mix(std::uint64_t b) { h_ = std::rotl(h_ + b * kPrime2, 31) * kPrime1; }
    std::uint64_t h_;
};

}  // namespace tnw::head_shift
