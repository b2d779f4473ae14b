// Reader of the biogeochemistry input of a reactive-transport model: header, biodegradation,
// equilibrium chemistry with the initial chemistry file (prefix + "o.chc"), kinetic reactions.
#include "velmora/reader/subreaders_biogeo.h"

#include <algorithm>
#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
using subreaders::AllocGroup;
using subreaders::getl4;
using subreaders::read1;

namespace {

constexpr std::size_t namelen = 50;

// Bytes of a record holding one double, with its two length markers.
constexpr std::int64_t double_record = 16;
using modelarchive::check_count;
using modelarchive::min_record;

void fillblank(rt::Array<std::string>& a) {
    for (std::string& s : a) s.assign(namelen, ' ');
}

void readheader() {
    {
        rt::RecordReader r(vd::igen);
        vd::biogeo_module = getl4(r);
        vd::chem_equil_module = getl4(r);
        vd::kinetic_module = getl4(r);
    }
    vd::napl_interaction = subreaders::readl4(vd::igen);
    vd::conversion = read1<double>(vd::igen);
    {
        rt::RecordReader r(vd::igen);
        r.get(vd::tolex);
        r.get(vd::maxiter);
    }
    AllocGroup g;
    g(vd::csatmax, vd::nspeciesmob);
    check_alloc(g.status, "csatmax array");
    for (int j = 1; j <= vd::nspeciesmob; ++j) vd::csatmax(j) = read1<double>(vd::igen);
}

void readbiodegradation() {
    {
        rt::RecordReader r(vd::igen);
        r.get(vd::dmaxkap);
        r.get(vd::nreac);
        vd::calckap = getl4(r);
    }
    const int nr = vd::nreac, ns = vd::nspeciesmob;
    // A record of each reaction, then three doubles of each (reaction, mobile species).
    check_count(vd::igen, nr, 0, min_record + 3 * std::max(ns, 0) * double_record,
                "Biodegradation reaction count");
    AllocGroup g;
    g(vd::bacterium, nr)(vd::growth, nr)(vd::vmax, nr)(vd::bactspec, ns)(vd::yield, nr, ns);
    g(vd::yieldinit, nr, ns)(vd::dmonod, nr, ns)(vd::dinhibit, nr, ns)(vd::indexy, ns)(vd::cexch_dt, ns);
    check_alloc(g.status, "biogeo arrays");
    for (int i = 1; i <= nr; ++i) {
        rt::RecordReader r(vd::igen);
        r.get(vd::bacterium(i));
        vd::growth(i) = getl4(r) ? 1 : 0;
        r.get(vd::vmax(i));
    }
    for (int j = 1; j <= ns; ++j) vd::bactspec(j) = subreaders::readl4(vd::igen) ? 1 : 0;
    for (int i = 1; i <= nr; ++i) {
        for (int j = 1; j <= ns; ++j) {
            vd::yieldinit(i, j) = read1<double>(vd::igen);
            vd::dmonod(i, j) = read1<double>(vd::igen);
            vd::dinhibit(i, j) = read1<double>(vd::igen);
        }
    }
    rt::RecordReader r(vd::igen);
    r.get(vd::meth);
    r.get(vd::miter);
    r.get(vd::tol);
    r.get(vd::hdt);
    r.get(vd::hdtmax);
}

// Initial concentrations of every chemical species at every porous-medium node: one record per
// (node, species), node-major, into chemc by species blocks of nn. The file is open on vd::itmp
// (openinitialchemistry) from before the species count sizes anything.
void openinitialchemistry() {
    getunit(vd::itmp);
    // The file must exist: a missing file is reported rather than created empty.
    subreaders::openinput(vd::itmp, rt::rtrim(vd::prefix) + "o.chc");
}

void readinitialchemistry() {
    for (int i = 1; i <= vd::nn; ++i)
        for (int s = 1; s <= vd::ncspec; ++s)
            vd::chemc(static_cast<std::int64_t>(s - 1) * vd::nn + i) = read1<double>(vd::itmp);
    freeunit(vd::itmp);
}

void readequilibrium() {
    {
        rt::RecordReader r(vd::igen);
        r.get(vd::ncspec);
        r.get(vd::nckomp);
        r.get(vd::ncequa);
    }
    const int nc = vd::ncspec, nk = vd::nckomp, ne = vd::ncequa, ns = vd::nspeciesmob;
    // The names and two integers of each species follow in three records, and the initial
    // chemistry file holds a double record of each (node, species); each component has its name
    // and a double of each mobile species and each species, each equation a record of three
    // doubles, one of its dissolved species and one of each species.
    check_count(vd::igen, nc, 0, namelen + 8, "Chemical species count");
    openinitialchemistry();
    check_count(vd::itmp, nc, 0, std::max<std::int64_t>(vd::nn, 0) * double_record, "Chemical species count");
    check_count(vd::igen, nk, 0, namelen + (std::max(ns, 0) + nc) * double_record,
                "Chemical component count");
    check_count(vd::igen, ne, 0, 4 * 8 + min_record + std::int64_t{nc} * min_record,
                "Chemical equation count");
    const std::int64_t nchemc = static_cast<std::int64_t>(std::max(vd::nn, 0)) * (std::max(nc, 0) + 1);
    AllocGroup g;
    g(vd::cname, nc)(vd::ipchem, nc)(vd::ioutspec_c, nc)(vd::icharge, nc)(vd::chemc, nchemc);
    g(vd::kname, nk)(vd::compcomp, nk, ns)(vd::temprconst, ne)(vd::bspeccomp, ns, nc)(vd::ckomp, nk);
    g(vd::compcompinit, nk, ns)(vd::bspeccompinit, ns, nc)(vd::akomp, nk, nc)(vd::rconst0, ne);
    g(vd::t0, ne)(vd::dh0, ne)(vd::disspec, ne)(vd::areac, ne, nc)(vd::tempareac, ne, nc);
    g(vd::activity, nc)(vd::iobswchem, vd::nobsw, nc);
    check_alloc(g.status, "chemical equilibrium arrays");
    fillblank(vd::cname);
    fillblank(vd::kname);
    {
        rt::RecordReader r(vd::igen);
        subreaders::gettexts(r, vd::cname, namelen);
    }
    subreaders::readwhole(vd::igen, vd::ioutspec_c);
    subreaders::readwhole(vd::igen, vd::icharge);
    readinitialchemistry();
    {
        rt::RecordReader r(vd::igen);
        subreaders::gettexts(r, vd::kname, namelen);
    }
    for (int m = 1; m <= nk; ++m)
        for (int j = 1; j <= ns; ++j) vd::compcompinit(m, j) = read1<double>(vd::igen);
    for (int j = 1; j <= ns; ++j)
        for (int s = 1; s <= nc; ++s) vd::bspeccompinit(j, s) = read1<double>(vd::igen);
    for (int m = 1; m <= nk; ++m)
        for (int s = 1; s <= nc; ++s) vd::akomp(m, s) = read1<double>(vd::igen);
    for (int e = 1; e <= ne; ++e) {
        {
            rt::RecordReader r(vd::igen);
            r.get(vd::rconst0(e));
            r.get(vd::dh0(e));
            r.get(vd::t0(e));
        }
        vd::disspec(e) = read1<int>(vd::igen);
        for (int s = 1; s <= nc; ++s) vd::areac(e, s) = read1<int>(vd::igen);
    }
    vd::gwtemp = read1<double>(vd::igen);
    rt::RecordReader r(vd::igen);
    r.get(vd::maxits);
    r.get(vd::tolf);
    r.get(vd::tolx);
}

void readkinetic() {
    {
        rt::RecordReader r(vd::igen);
        r.get(vd::nkspec);
        r.get(vd::maxkreac);
    }
    if (!vd::kinetic_module) {
        // The equilibrium chemistry uses the kinetic arrays whenever reactions are counted, and
        // without the kinetic module they do not exist.
        if (vd::chem_equil_module && vd::nkspec > 0)
            input_error("Biogeochemistry input: " + std::to_string(vd::nkspec) +
                        " kinetic reactions are given but the kinetic module is off.");
        return;
    }
    const int nr = vd::nkspec, nt = vd::maxkreac, nc = vd::ncspec, nk = vd::nckomp;
    // stoech is indexed by (reaction, component): give it a row for every reaction even when
    // there are more reactions than mobile species.
    // Each reaction: a record, then of each of its terms a double record and a record of an
    // integer per species, then a double of each (mobile species, component).
    const std::int64_t term_bytes = double_record + min_record + 4 * std::int64_t{std::max(nc, 0)};
    if (nr > 0) check_count(vd::igen, nt, 0, term_bytes, "Kinetic reaction term count");
    check_count(vd::igen, nr, 0,
                min_record + std::max(nt, 0) * term_bytes +
                    std::int64_t{std::max(vd::nspeciesmob, 0)} * std::max(nk, 0) * double_record,
                "Kinetic reaction count");
    const int nrows = std::max(nr, vd::nspeciesmob);
    AllocGroup g;
    g(vd::kkomp, nr)(vd::kinetspec, nr)(vd::idepend, nr)(vd::rckin0, nr, nt)(vd::rckin, nr, nt);
    g(vd::reack, nr, nc, nt)(vd::cxalt, nr)(vd::stoech, nrows, nk);
    check_alloc(g.status, "kinetic arrays");
    for (int i = 1; i <= nr; ++i) {
        {
            rt::RecordReader r(vd::igen);
            r.get(vd::kkomp(i));
            r.get(vd::kinetspec(i));
            r.get(vd::idepend(i));
        }
        for (int k = 1; k <= nt; ++k) {
            vd::rckin0(i, k) = read1<double>(vd::igen);
            rt::RecordReader r(vd::igen);
            for (int s = 1; s <= nc; ++s) r.get(vd::reack(i, s, k));
        }
        // One record per (mobile species, component); the mobile species selects no element, so
        // the last record of each component is the one kept.
        for (int j = 1; j <= vd::nspeciesmob; ++j)
            for (int m = 1; m <= nk; ++m) vd::stoech(i, m) = read1<double>(vd::igen);
    }
}

}  // namespace

void read_biogeo_data() {
    readheader();
    if (vd::biogeo_module) readbiodegradation();
    if (vd::chem_equil_module) readequilibrium();
    readkinetic();
}

}  // namespace tnw
