// Small helpers shared by the flow condition routines: the diagonal entry of a row, the unknown of
// a listed node, the hydraulic head of an unknown in either form of the flow system, and the held
// row that fixes an unknown by a penalty on its diagonal.
#pragma once

#include <type_traits>

#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::bcrows {

// Penalty of head conditions and hydrostatic lists, and of seepage and constrained-flux rows.
inline constexpr double penalty_head = 1.0e30;
inline constexpr double penalty_seepage = 1.0e25;
// The single-precision tolerance 1e-6 widened to double.
inline constexpr double tol_single = static_cast<double>(1.0e-6f);

// Diagonal entry of row u of the assembled matrix.
inline double& diag(int u) {
    return vr_data::r(vr_data::iadpiv(u));
}

// Unknown of node n in domain d (0: none), kept in the shared scratch nunk_nde as well.
inline int unknown(int domain, int node) {
    pm_node_to_nunk(domain, node, vr_data::nunk_nde);
    return vr_data::nunk_nde;
}

// Hydraulic head of unknown u at porous-medium node n: hnew itself in the head form, hnew plus the
// node elevation in the update form.
inline double head(int u, int n) {
    return vr_data::saturated ? vr_data::hnew(u) : vr_data::hnew(u) + vr_data::elev(n);
}

// Holds unknown u by a penalty on its diagonal: head form rhs = penalty x h and hnew = h (h a
// hydraulic head); update form rhs = 0, update 0 and hnew = p (p a pressure head).
inline void hold(int u, double penalty, double h, double p) {
    using namespace vr_data;
    diag(u) = penalty;
    if (saturated) {
        gb(u) = penalty * h;
        hnew(u) = h;
    } else {
        gb(u) = 0.0;
        hnew(u) = p;
        delu(u) = 0.0;
    }
}

// A non-owning reference to a callable taking Args; the callable must outlive the call it is
// passed to.
template <class... Args>
class CallbackRef {
  public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CallbackRef>) CallbackRef(F&& f)
        : obj_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, Args... a) { (*static_cast<std::remove_reference_t<F>*>(o))(a...); }) {}
    void operator()(Args... a) const { call_(obj_, a...); }

  private:
    void* obj_;
    void (*call_)(void*, Args...);
};

// node(u, n, q): the unknown, the porous-medium node and the flux of one node, handed out by the
// walks that share a condition's node fluxes between its application, its balance and the flow
// solution interpreter.
using FluxSink = CallbackRef<int, int, double>;

}  // namespace tnw::bcrows
