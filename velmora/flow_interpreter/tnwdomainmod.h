// One interface domain of the interpreted flow: its nodes and their global unknowns, neighbour and
// exchange connections with their fluxes, boundary-condition fluxes, storages and nodal balance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/array.h"
#include "velmora/flow_interpreter/sparserowmod.h"

namespace tnw::tnwdomainmod {

// Fluxes are rates positive into the node; storages are volumes. Per-node operations take a
// global unknown of the domain, except getunknown and setunknown, which take a local node.
// updatebcflux, updateexchflux, updateneighborflux and updatestorage may run from several threads
// at once; everything else runs while no other thread works on the domain.
//
// The boundary-condition fluxes are kept per condition column: every condition has a column after
// init; usebccolumns keeps only the conditions that can have a flux in this domain, and
// getbcflux of any other condition is 0. Every node also lists the conditions whose flux has ever
// been recorded there (see indexbcs); the flux of an unlisted condition is 0.
class tnwdomaintype {
  public:
    std::string name;
    std::string tag;
    int domainid = 0;
    int domainidloc = 0;
    int numnodes = 0;
    rt::Array<int> nodeunknown;
    rt::Array<int> unknownnode;
    sparserowmod::sprowtype exchconnections;
    sparserowmod::sprowtype neighbors;
    // bcflux(i, bccolumn(k)) is the flux of condition k at local node i; bccolumn(k) = 0 when the
    // domain keeps no column for k.
    rt::Array2<double> bcflux;
    rt::Array<int> bccolumn;
    rt::Array<double> storageold;
    rt::Array<double> storagenew;
    rt::Array<double> storagechange;
    rt::Array<double> balance;

    void init(std::string_view name, std::string_view tag, int code, int localindex, int n, int nunk,
              int exchcapacity, int nbc);
    void destroy();
    std::string getdomainname() const { return name; }
    std::string getdomaintag() const { return tag; }
    int getdomainid() const { return domainid; }
    int getdomainidloc() const { return domainidloc; }
    int getnumnodes() const { return numnodes; }
    int getnumneighbors(int u) const { return neighbors.rowsize(unknownnode(u)); }
    int getnumneighborsmax() const { return neighbors.rowsizemax(); }
    int getnumexchconnections(int u) const { return exchconnections.rowsize(unknownnode(u)); }
    int getnumexchconnectionsmax() const { return exchconnections.rowsizemax(); }
    int getnode(int u) const { return unknownnode(u); }
    int getunknown(int i) const { return nodeunknown(i); }
    int getneighbor(int u, int j) const { return neighbors.getindex(unknownnode(u), j); }
    int getexchconnection(int u, int j) const { return exchconnections.getindex(unknownnode(u), j); }
    double getbcflux(int u, int k) const {
        int c = bccolumn(k);
        return c == 0 ? 0.0 : bcflux(unknownnode(u), c);
    }
    double getexchflux(int u, int j) const { return exchconnections.getvalue(unknownnode(u), j); }
    double getneighborflux(int u, int j) const { return neighbors.getvalue(unknownnode(u), j); }
    double getstoragenew(int u) const { return storagenew(unknownnode(u)); }
    double getstorageold(int u) const { return storageold(unknownnode(u)); }
    double getbalance(int u) const { return balance(unknownnode(u)); }
    void clearbcflux();
    // The clears take `threads` threads for large arrays.
    void clearexchflux(int threads = 1) { exchconnections.clearvalues(threads); }
    void clearneighborflux(int threads = 1) { neighbors.clearvalues(threads); }
    void clearstorage(int threads = 1);
    // Zeroes the neighbour fluxes and the storages of unknown u.
    void clearnode(int u) {
        const int i = unknownnode(u);
        neighbors.clearrow(i);
        storageold(i) = 0.0;
        storagenew(i) = 0.0;
        storagechange(i) = 0.0;
    }
    void setunknown(int i, int u) {
        nodeunknown(i) = u;
        unknownnode(u) = i;
    }
    void setneighbor(int u, int v) { neighbors.setindex(unknownnode(u), v); }
    void setbcflux(int u, int k, double q) {
        const int i = unknownnode(u);
        const int c = column(k);
        noteflux(i, c);
        bcflux(i, c) = q;
    }
    void updatebcflux(int u, int k, double q);
    void updateexchflux(int u, int v, double q) { exchconnections.accumvalue(unknownnode(u), v, q); }
    void updateneighborflux(int u, int v, double q) { neighbors.accumvalue(unknownnode(u), v, q); }
    // Once packed: the place of v in u's neighbour row (0 when absent) and the number of
    // neighbour entries.
    int getneighborslot(int u, int v) const { return neighbors.slot(unknownnode(u), v); }
    std::int64_t getnumneighborentries() const { return neighbors.numnonzeros(); }
    void updatestorage(int u, double s, double r, double dt);
    // Once packed: u's neighbour fluxes, place j at [j - 1]; and updateneighborflux, updateexchflux
    // and updatestorage without atomics: for a row of u that no other thread adds into meanwhile.
    double* neighborfluxes(int u) { return neighbors.rowvalues(unknownnode(u)); }
    void addneighborflux(int u, int v, double q) { neighbors.addvalue(unknownnode(u), v, q); }
    void addexchflux(int u, int v, double q) { exchconnections.addvalue(unknownnode(u), v, q); }
    // A hint that the neighbour fluxes and storages of u are added into soon (no effect on them).
    void prefetchnode(int u) const {
        const int i = unknownnode(u);
        neighbors.prefetchrow(i);
        __builtin_prefetch(storageold.data() + (i - 1), 1);
        __builtin_prefetch(storagenew.data() + (i - 1), 1);
        __builtin_prefetch(storagechange.data() + (i - 1), 1);
    }
    void addstorage(int u, double s, double r, double dt) {
        const int i = unknownnode(u);
        storageold(i) += s;
        storagenew(i) += dt * r + s;
        storagechange(i) += r;
    }
    void updatebalance(double& minimum, double& maximum, double& sum);
    void shrinktofit() {
        exchconnections.compress();
        neighbors.compress();
    }

    // Keeps boundary-flux columns only for the conditions k with used(k) true (1..nbc); the
    // fluxes are cleared.
    void usebccolumns(const rt::Array<bool>& used);
    // Condition k has a boundary-flux column here.
    bool hasbccolumn(int k) const { return bccolumn(k) != 0; }

    // Conditions acting at each node: brings the lists up to date with the fluxes recorded since
    // the last call. Call it after recording and before the getters below; it runs while no other
    // thread works on the domain and allocates only when new conditions appeared at some node.
    void indexbcs();
    // The number of conditions listed at unknown u and the j-th of them (ascending, 1..getnumbcs).
    int getnumbcs(int u) const {
        const int i = unknownnode(u);
        return bcfirst[static_cast<std::size_t>(i)] - bcfirst[static_cast<std::size_t>(i - 1)];
    }
    int getbc(int u, int j) const {
        return bcacting[static_cast<std::size_t>(bcfirst[static_cast<std::size_t>(unknownnode(u) - 1)] + j -
                                                 1)];
    }

  private:
    int column(int k) const;
    // Marks the entry of local node i and column c as written.
    void noteflux(int i, int c);
    void resetbcindex();
    // One bit per (node, column) entry of bcflux, column by column, set at its first write;
    // bcstale is 1 when a bit was set since the lists were last built.
    std::vector<std::uint64_t> bcseen;
    int bcstale = 0;
    // The lists: the conditions of local node i are bcacting[bcfirst[i - 1] .. bcfirst[i] - 1].
    std::vector<int> bcfirst;
    std::vector<int> bcacting;
};

}  // namespace tnw::tnwdomainmod
