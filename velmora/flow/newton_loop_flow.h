// Newton-Raphson solution of the coupled flow system of one step, its convergence tests,
// relaxation and reports.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tnw {

// The Newton work record of one call: iteration histories 0..maxnewt (index j = after j updates)
// and the report routines that read them.
class newton_loop_flow {
  public:
    newton_loop_flow();
    // Runs the iteration; the outcome is in vr_data::nrerror_code and vr_data::reduce_delta.
    void run();

    void writesummaryheader(int unit) const;
    void writesummarybody(int unit) const;
    void writeconvmessage(int unit) const;
    void writenewtoninfo(int unit) const;
    void writenewtonruntimeinfo() const;

    // Relaxation factor of update k from the change statistics of solve k (comprelfac).
    double relaxation(int k);

    // Histories and scalars, open for the tests of the reports and rules.
    std::vector<double> w, rmax, dmax;
    std::vector<int> rnode, rcount, dnode, dcount, siter;
    int k = 1;
    double resval = 0.0, delval = 0.0, resval2 = 0.0, resval2_prev = 0.0;
    bool norm2 = false;
    int nsolv = 0;
    bool solve_converged = false;
    int solve_status = 0;
    std::string dflag = "pm", rflag = "pm";
    double dprev = 0.0, wprev = 0.0;
    double cpu = 0.0, wall = 0.0, pdone = 0.0;
    // Floors of the channel and pipe unknowns (none with primary-variable switching) and the
    // unknowns held at them in this iteration.
    std::vector<std::pair<int, double>> line_lowest;
    std::vector<std::uint8_t> held;

    // Divergence tests at the top of iteration k; returns the failing code or 0.
    int divergence_code();
    // Convergence test of iteration k (including the nodal flow check).
    bool converged();
    // Overland exchange test after convergence; false fails the step with code 10.
    bool olf_exchange_ok() const;

  private:
    double current_norm2() const;
};

// Solves the flow step by Newton iteration (the work record lives for this call).
void newton_loop_flow_solve();
// Scales the derivative increment epsilon to the mean absolute head.
void scalejacobianepsilon();
// Marks every seepage face and seepage node flux as not yet computed (-1e6).
void init_seepage();
void init_seepagenode();
// One record of "o.newton_runtime_info.dat"; j = 0 writes -9999 in the update columns.
void writeruntimeinfo(int j, double relfac, double delmax, int delnode, int ncdel, double resnorm2,
                      double resmax, int resnode, int ncres, int solviter);
// Text of a Newton exit code without its trailing blanks.
std::string nrerror_text(int code);

}  // namespace tnw
