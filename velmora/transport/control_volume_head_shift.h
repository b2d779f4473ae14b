// The head shifts of the control-volume pairs, kept between assemblies. A brick or prism whose
// control-volume fluxes run over its two-point pairs drives them by heads shifted per node, so
// that each node's net pair flow is the flow element's (assembly_advection_trans.cpp). The shift
// depends on the flow alone (the heads, the pair weights, the conductance factors), not on the
// species or the concentrations, yet every species and every flux-limiter round assembles the
// element again. So each element keeps the shift it last formed, under a digest of everything it
// was formed from, and takes it back while the digest stands: a new flow solution, an iteration of
// the density loop, a repeated step or a restart gives new inputs and a new shift, and a kept one
// is the very result that forming it again would give.
#pragma once

#include <cstdint>
#include <vector>

namespace tnw::head_shift {

// How the assembly comes by the shifts: kept while their inputs stand, formed in every assembly,
// or not formed at all (the pairs then carry the unshifted heads). The last two are for
// measurement: the run's results are those of `kept` with the first.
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
// them. Nothing is kept outside control-volume advection of bricks and prisms.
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

// The digest of an element's inputs: a seed of the model's switches and tables that every element
// reads (taken by the open scope), then each value of the element in a fixed order.
class Digest {
  public:
    Digest();
    void add(double v);
    void add(int v);
    // Never 0, the mark of no kept record.
    std::uint64_t value() const;

  private:
    std::uint64_t h_;
};

}  // namespace tnw::head_shift
