// One attempt of the parallel ordering: the unknowns are coloured into nb subdomains (from the
// colour file, by grid lines of a brick grid or by slabs of a layered mesh) and renumbered level
// by level into the per-thread layout of the threaded solve.
#include "velmora/solver/parallel_ordering.h"

#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/coloring.h"

namespace tnw {

// Must run before w1anly_multicolor_private, whose colouring step is handed tid_start and tid_end
// to work on. parallel_ordering calls it again for each retry, because the sizes follow that
// attempt's nb.
void allocate_attempt_layout(int nb) {
    using namespace vr_data;
    using arrayhelpersmod::allocate;
    using arrayhelpersmod::allocate_i4_2d;
    const int n = nb + 1;
    // Start 0 with end -1 describes an empty range (-1 - 0 + 1 = 0 entries) until a colouring sets
    // it.
    allocate_i4_2d(n, n, tid_start, 0, "TID_start array");
    allocate_i4_2d(n, n, tid_end, -1, "TID_end array");
    allocate(n, solvlevel, std::nullopt, "solvlevel array");
    allocate(n, tid_array_size, std::nullopt, "TID_ARRAY_SIZE array");
    allocate_i4_2d(n, n, fr_lc_s, std::nullopt, "FR_LC_S array");
    allocate_i4_2d(n, n, fr_lc_e, std::nullopt, "FR_LC_E array");
    allocate_i4_2d(n, n, to_lc_s, std::nullopt, "TO_LC_S array");
    allocate_i4_2d(n, n, to_lc_e, std::nullopt, "TO_LC_E array");
    allocate_i4_2d(n, n, fr_gb_s, std::nullopt, "FR_GB_S array");
    allocate_i4_2d(n, n, fr_gb_e, std::nullopt, "FR_GB_E array");
    allocate_i4_2d(n, n, to_gb_s, std::nullopt, "TO_GB_S array");
    allocate_i4_2d(n, n, to_gb_e, std::nullopt, "TO_GB_E array");
    allocate(n, lc_tid_s, std::nullopt, "LC_TID_S array");
    allocate(n, lc_tid_e, std::nullopt, "LC_TID_E array");
    allocate(n, gb_tid_s, std::nullopt, "GB_TID_S array");
    allocate(n, gb_tid_e, std::nullopt, "GB_TID_E array");
}

// Colouring comes first because the renumbering reads its results: color, g.temporder and the
// subdomain ranges. On failure the caller retries with two subdomains fewer and a new GroupList.
void w1anly_multicolor_private(int nb, rt::Array<int>& color, GroupList& g, bool& failed) {
    using namespace vr_data;
    failed = false;
    // Upper bound on the group list, e.g. 4 + 16 = 20 entries for nb = 4; w2level_ordering_private
    // rejects the attempt rather than exceed it.
    const int list = nb + nb * nb;
    check_alloc(g.temporder.allocate(nunk), "temporder");
    check_alloc(g.color_order.allocate(list), "color_order");
    check_alloc(g.level_order.allocate(list), "level_order");
    check_alloc(g.bdtype_order.allocate(list), "bdtype_order");
    check_alloc(g.num_color_level1.allocate(nb + 1), "num_color_level1");
    check_alloc(g.group_start.allocate(list), "bdtype_order");
    check_alloc(g.group_end.allocate(list), "num_color_level1");
    g.count = 0;

    // A colour file takes precedence over both mesh colourings. This branch does not pass failed,
    // so it stays false and only the renumbering can reject the colouring.
    if (color_input) {
        read_color_input(nunk, nn, nz, nb, color_input_file, color, g.temporder, tid_start, tid_end);
    } else if (blockel && nx >= 1) {
        w2blockel_coloring(nunk, ia, ja, nb, block_node, nx, ny, nz, color, tid_start, tid_end, g.temporder,
                           failed);
    } else {
        w2prismel_coloring(nunk, ia, ja, nn, nz, x, y, nb, block_node, g.temporder, color, tid_start, tid_end,
                           failed);
    }
    // Leave before the next assignment overwrites the flag and a rejected colouring is renumbered.
    if (failed) return;
    // Covers rejected colourings only; the analysis status travels separately in vr_data::ierror,
    // which setup_iaja reports afterwards.
    failed = w2_level_order_renumber_private(color, nb, g);
}

}  // namespace tnw
