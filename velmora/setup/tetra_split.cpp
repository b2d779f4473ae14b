// The split of a block or prism mesh into tetrahedra on which the 3-D element matrices are formed,
// and the plot file of the split mesh (prefix, "o.split_tetra_mesh.dat").
#include "velmora/setup/tetra_split.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

void set_tet(int t, int a, int b, int c, int d) {
    vd::intet(1, t) = a;
    vd::intet(2, t) = b;
    vd::intet(3, t) = c;
    vd::intet(4, t) = d;
}

// Six tetrahedra around the diagonal from local node 5 to local node 3.
void split_block(int e) {
    auto n = [e](int k) { return vd::in(k, e); };
    const int t0 = 6 * (e - 1);
    set_tet(t0 + 1, n(5), n(6), n(7), n(3));
    set_tet(t0 + 2, n(5), n(6), n(2), n(3));
    set_tet(t0 + 3, n(5), n(8), n(7), n(3));
    set_tet(t0 + 4, n(5), n(8), n(4), n(3));
    set_tet(t0 + 5, n(5), n(1), n(2), n(3));
    set_tet(t0 + 6, n(5), n(1), n(4), n(3));
}

// Three tetrahedra, renumbered from the local node with the smallest global number so that each
// quadrilateral face is cut along the diagonal through its smallest node.
void split_prism(int e) {
    int m = 1;
    for (int k = 2; k <= 6; ++k)
        if (vd::in(k, e) < vd::in(m, e)) m = k;
    int r[7];
    for (int j = 1; j <= 6; ++j) r[j] = vd::in(LOCNUM[m - 1][j - 1], e);
    const int t0 = 3 * (e - 1);
    if (std::min(r[2], r[6]) < std::min(r[3], r[5])) {
        set_tet(t0 + 1, r[1], r[2], r[3], r[6]);
        set_tet(t0 + 2, r[1], r[2], r[6], r[5]);
        set_tet(t0 + 3, r[1], r[5], r[6], r[4]);
    } else {
        set_tet(t0 + 1, r[1], r[2], r[3], r[5]);
        set_tet(t0 + 2, r[1], r[5], r[3], r[6]);
        set_tet(t0 + 3, r[1], r[5], r[6], r[4]);
    }
}

// Integers in the fewest digits, one blank before the first and two between.
std::string int_row(const int* v, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += i == 0 ? " " : "  ";
        s += std::to_string(v[i]);
    }
    return s;
}

}  // namespace

void tetrae() {
    vd::netet = vd::nln == 8 ? 6 * vd::ne : 3 * vd::ne;
    const int n = std::max(vd::netet, 0);

    int status = vd::vxtet.allocate(n);
    if (status == 0) status = vd::vytet.allocate(n);
    if (status == 0) status = vd::vztet.allocate(n);
    if (status == 0) status = vd::intet.allocate(4, n);
    check_alloc(status, "Tetrahedra arrays");
    vd::vxtet.fill(0.0);
    vd::vytet.fill(0.0);
    vd::vztet.fill(0.0);
    vd::intet.fill(0);
    if (vd::dual_continuum) {
        status = vd::vxtetd.allocate(n);
        if (status == 0) status = vd::vytetd.allocate(n);
        if (status == 0) status = vd::vztetd.allocate(n);
        check_alloc(status, "Tetrahedra arrays");
        vd::vxtetd.fill(0.0f);
        vd::vytetd.fill(0.0f);
        vd::vztetd.fill(0.0f);
    }

    if (vd::nln == 8) {
        for (int e = 1; e <= vd::ne; ++e) split_block(e);
    } else if (vd::nln == 6) {
        for (int e = 1; e <= vd::ne; ++e) split_prism(e);
    }

    write_split_mesh_to_plot();
}

void write_split_mesh_to_plot() {
    getunit(vd::itmp);
    const int u = vd::itmp;
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::unknown;
    rt::open(u, rt::rtrim(vd::prefix) + "o.split_tetra_mesh.dat", opt);

    const std::string title = vd::title.allocated() && vd::title.size() >= 1 ? vd::title(1) : std::string();
    rt::write_line(u, "Title = \"" + rt::padded(title, 60) + "\"");
    rt::write_line(u, "VARIABLES = \"X\", \"Y\", \"Z\", \"PropNum\"");
    rt::write_line(u, "ZONE N= " + std::to_string(vd::nn) + " , E= " + std::to_string(vd::netet) +
                          " ,DATAPACKING=BLOCK,ZONETYPE=FETETRAHEDRON, VARLOCATION=([4]=CELLCENTERED)");

    static const rt::Format coords("(5g26.17)");
    const struct {
        const char* label;
        const rt::Array<double>* values;
    } axes[] = {{"# x", &vd::x}, {"# y", &vd::y}, {"# z", &vd::z}};
    for (const auto& axis : axes) {
        rt::write_line(u, axis.label);
        std::vector<rt::FmtArg> args;
        args.reserve(static_cast<std::size_t>(std::max(vd::nn, 0)));
        for (int i = 1; i <= vd::nn; ++i) rt::detail::push_arg(args, (*axis.values)(i));
        rt::write_formatted(u, coords.apply(args));
    }

    // Zone of each tetrahedron: that of its parent element.
    rt::write_line(u, "# zone");
    const int per = vd::netet > 0 && vd::ne > 0 ? vd::netet / vd::ne : 1;
    int zones[5];
    int count = 0;
    for (int t = 1; t <= vd::netet; ++t) {
        zones[count++] = vd::iprop((t - 1) / per + 1);
        if (count == 5 || t == vd::netet) {
            rt::write_line(u, int_row(zones, count));
            count = 0;
        }
    }

    for (int t = 1; t <= vd::netet; ++t) {
        const int nodes[4] = {vd::intet(1, t), vd::intet(2, t), vd::intet(3, t), vd::intet(4, t)};
        rt::write_line(u, int_row(nodes, 4));
    }

    freeunit(u);
}

}  // namespace tnw
