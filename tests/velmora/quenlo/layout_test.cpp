// The factor as the preconditioner sweeps read it (L and U apart) and the fused accelerator
// loops: the same preconditioner solve as on the combined factor rows, the same solutions,
// statuses and iteration counts as the accelerators gave on the combined rows with separate
// vector operations, runs that repeat bit for bit, and the level-0 pattern taken directly from
// the matrix; the product's rows taken four at a time give the sums of the rows taken alone, and
// arrays moved onto large pages keep their contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/huge_pages.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/row_products.h"
#include "velmora/quenlo/sweep_layout.h"

namespace tnw {
namespace {

using testing::Csr;

// Any k other than 0 gives the Poisson matrix. Each call builds a fresh Csr, which matters because
// the preparation scales the matrix values in place.
Csr problem(int k) {
    return k == 0 ? testing::convection_diffusion(5, 4, 3, 0.6)
                  : testing::heterogeneous_poisson(4, 4, 3, 3.0);
}

// Factor kinds: 0, 1, 2 level of fill; 3 and 4 drop tolerance (rules 1 and 5, threshold 1e-2).
struct Case {
    int problem;  // 0 convection-diffusion, 1 heterogeneous Poisson
    // iaccel runs from 0 to 4, with 0 being CG. itmax is the iteration limit handed to the solver.
    int iaccel, redblk, factor, itmax;
};

// The nesting order here is the order of the rows in the expected table, since the two are matched
// by index alone. Changing a loop, a skip or the order of the values means rearranging that table
// to match.
std::vector<Case> cases() {
    std::vector<Case> c;
    for (int problem : {0, 1})
        for (int iaccel = 0; iaccel <= 4; ++iaccel)
            for (int redblk : {0, 1})
                for (int factor = 0; factor <= 4; ++factor)
                    for (int itmax : {500, 4}) {
                        // CG on problem 0 is run with redblk 0 only. Problem 0 therefore gives 9
                        // pairs of iaccel and redblk, and problem 1 gives 10.
                        if (iaccel == 0 && problem == 0 && redblk == 1) continue;
                        // The short limit of 4 is used with factors 0, 2 and 3 only. Each pair of
                        // iaccel and redblk so yields 5 + 3 = 8 cases, which makes 72 for problem
                        // 0, 80 for problem 1 and 152 in total.
                        if (itmax == 4 && (factor == 1 || factor == 4)) continue;
                        c.push_back({problem, iaccel, redblk, factor, itmax});
                    }
    return c;
}

// Analysis, scaling (symmetric for CG on the symmetric problem) and factorisation as the
// simulator runs them; lorder reversed when asked.
void prepare(Csr& m, rt::Array<double>& rhs, int symm, int redblk, int factor, bool reversed = false) {
    // Room for the factor's pattern, passed to both analysis routines. A full matrix has n * n
    // entries, so this is four times the densest factor; n = 60 would give 14400.
    const int cap = 4 * m.n * m.n;
    rt::Array<int> lorder(m.n);
    // The order is one-based: for n = 5 the reversed list is 5, 4, 3, 2, 1. Without the flag the
    // array goes to the analysis just as it was constructed.
    if (reversed)
        for (int i = 1; i <= m.n; ++i) lorder(i) = m.n + 1 - i;
    int ierr = 0;
    // Only factors 0 to 2 are fill levels. Factors 3 and 4 are analysed here at level 0, and their
    // own pattern comes later from w1anfc, which chooses entries by value.
    w1anly(m.n, cap, m.ia, m.ja, redblk, factor <= 2 ? factor : 0, lorder, ierr, 6);
    ASSERT_EQ(ierr, 0);
    // Scaling changes the values and the right-hand side together, so it has to come before the
    // factorisation: the factor must belong to the same scaled matrix that the solver later
    // multiplies by.
    w1scal(m.n, m.nnz(), m.ia, m.ja, symm, m.a, rhs, ierr, 6);
    ASSERT_EQ(ierr, 0);
    // The fill-level route factorises on the pattern the analysis has already fixed. The
    // drop-tolerance route needs the numbers as well as the structure, so it does its analysis and
    // factorisation in one call on the scaled values.
    if (factor <= 2) {
        w1fctr(m.ia, m.ja, m.a, 0, 0.0, ierr, 6);
    } else {
        w1anfc(m.n, cap, m.ia, m.ja, m.a, redblk, 0, factor == 3 ? 1 : 5, 0.0, 1e-2, lorder, ierr, 6);
    }
    // Zero and negative codes are accepted here, and only a positive one fails the test, whereas
    // the analysis and the scaling must return exactly zero. The ASSERT macros return from the
    // enclosing function without a value, which is why prepare is void.
    ASSERT_LE(ierr, 0);
}

// What one solve leaves behind. The iterations field serves both ways: run loads it with the
// limit, and the solver replaces it with the count used.
struct Outcome {
    int ierr = 0, status = 0, iterations = 0;
    std::vector<double> x;
};

// Builds, prepares and solves one case from scratch. The solver is not handed the factor as an
// argument: it works from the module state that prepare has just left, so nothing may prepare
// another matrix between the two calls.
Outcome run(const Case& c) {
    Csr m = problem(c.problem);
    // The right-hand side is the matrix times a known smooth vector, so the system has a solution
    // by construction. It must be formed before prepare, which scales the matrix values.
    rt::Array<double> rhs = testing::to_array(m.times(testing::smooth_solution(m.n)));
    // Symmetric scaling is asked for only with CG on problem 1. The solution is not scaled back
    // afterwards, which is why s1 in the table is near 180.34 for those 16 cases and near 48.99
    // for the other cases of problem 1.
    prepare(m, rhs, c.iaccel == 0 && c.problem == 1 ? 1 : 0, c.redblk, c.factor);
    Outcome o;
    // The starting guess is zero. Iteration counts depend on it, so another start would not
    // reproduce the table.
    o.x.assign(m.n, 0.0);
    o.iterations = c.itmax;
    bool converged = false;
    w1solv(m.ia, m.ja, m.a, rhs, c.iaccel, c.iaccel == 4 ? 10 : 5, o.iterations, 0, 0.0, 0.0, 1e-11, 0.0,
           true, 1e10, o.x, o.ierr, 0, converged, o.status, 6);
    return o;
}

// Iterations, status and three weighted sums of the solution (weights 1, i and cos i) of every
// case, as the accelerators gave them on the combined factor rows with one library call per
// vector operation.
struct Expected {
    // The count and the status are compared exactly, the sums within a rounding tolerance. Three
    // weightings are kept because a plain sum cannot see entries that change places: swapping x(1)
    // and x(2) leaves s1 alone but alters s2 and s3.
    int iterations, status;
    double s1, s2, s3;
};
// One row per entry of cases(), in the same order. Each block of eight rows is one pair of iaccel
// and redblk: factor 0 with limits 500 and 4, factor 1 with 500, factor 2 with both, factor 3 with
// both, factor 4 with 500. Status 6 occurs only where the limit of 4 stopped the run; a solve that
// converges within four iterations has status 2 under either limit.
const Expected expected[] = {
    {28, 2, 65.181870380752088, 1979.0723885897851, -1.1201140705736332},
    {4, 6, 65.228739824666917, 1980.4717848744583, -1.1217658517658022},
    {9, 2, 65.181870379839424, 1979.0723885618359, -1.1201140704963932},
    {8, 2, 65.181870380020129, 1979.0723885677689, -1.1201140705149177},
    {4, 6, 65.18188069306413, 1979.0726867035469, -1.1201090528710027},
    {9, 2, 65.18187038008692, 1979.0723885692089, -1.1201140705083739},
    {4, 6, 65.182077290229117, 1979.0784837687772, -1.1201230266324416},
    {9, 2, 65.18187038008692, 1979.0723885692089, -1.1201140705083739},
    {12, 2, 65.181870380545305, 1979.0723885834886, -1.1201140705615378},
    {4, 6, 65.183846676533761, 1979.1220872352183, -1.1192384351778881},
    {9, 2, 65.181870380006444, 1979.0723885672892, -1.1201140705127099},
    {7, 2, 65.181870379980438, 1979.0723885662246, -1.1201140705141781},
    {4, 6, 65.181869560388591, 1979.0724067303727, -1.1201136141006858},
    {8, 2, 65.181870380205353, 1979.072388573255, -1.120114070548254},
    {4, 6, 65.18189750416073, 1979.0726331215833, -1.1201205306043756},
    {8, 2, 65.181870380205353, 1979.072388573255, -1.120114070548254},
    {17, 2, 65.181870379748659, 1979.0723885585141, -1.1201140704841119},
    {4, 6, 65.221463766535322, 1980.0045392511338, -1.0965157091073059},
    {7, 2, 65.181870379965702, 1979.0723885660875, -1.1201140705109038},
    {7, 2, 65.181870379965702, 1979.0723885660875, -1.1201140705109038},
    {4, 6, 65.181870275786821, 1979.0723973014231, -1.1201138655701275},
    {7, 2, 65.181870379965702, 1979.0723885660875, -1.1201140705109038},
    {4, 6, 65.181870275786821, 1979.0723973014231, -1.1201138655701275},
    {7, 2, 65.18187037997636, 1979.0723885663069, -1.1201140705137265},
    {7, 2, 65.181870380016079, 1979.0723885675829, -1.1201140705149992},
    {4, 6, 65.181871652721881, 1979.0724614014737, -1.1201143787951504},
    {5, 2, 65.181870380015937, 1979.072388567572, -1.1201140705150028},
    {4, 2, 65.181870380016107, 1979.0723885675754, -1.1201140705149633},
    {4, 2, 65.181870380016107, 1979.0723885675754, -1.1201140705149633},
    {5, 2, 65.181870380016036, 1979.0723885675836, -1.1201140705150223},
    {4, 6, 65.181870380236987, 1979.0723886012736, -1.1201140705047385},
    {5, 2, 65.181870380016036, 1979.0723885675836, -1.1201140705150223},
    {8, 2, 65.181870380015965, 1979.0723885677071, -1.1201140705145312},
    {4, 6, 65.182881255722748, 1979.1134308974026, -1.1208501277525125},
    {4, 2, 65.181870380016136, 1979.072388567572, -1.1201140705150725},
    {4, 2, 65.181870380016136, 1979.072388567572, -1.1201140705150725},
    {4, 2, 65.181870380016136, 1979.072388567572, -1.1201140705150725},
    {4, 2, 65.181870380016136, 1979.072388567572, -1.1201140705150725},
    {4, 2, 65.181870380016136, 1979.072388567572, -1.1201140705150725},
    {4, 2, 65.181870380016065, 1979.0723885675734, -1.1201140705149948},
    {6, 2, 65.181870379262008, 1979.0723885436375, -1.1201140704638863},
    {4, 6, 65.181871767533138, 1979.0724218288792, -1.1201141748088939},
    {5, 2, 65.18187038001436, 1979.0723885675222, -1.1201140705148565},
    {4, 2, 65.181870380015738, 1979.0723885675679, -1.1201140705148669},
    {4, 2, 65.181870380015738, 1979.0723885675679, -1.1201140705148669},
    {5, 2, 65.181870380015582, 1979.072388567567, -1.120114070514892},
    {4, 6, 65.181870381278429, 1979.0723886087883, -1.1201140705471604},
    {5, 2, 65.181870380015582, 1979.072388567567, -1.120114070514892},
    {8, 2, 65.181870379997207, 1979.0723885669638, -1.1201140705172556},
    {4, 6, 65.180487636166347, 1979.0299185941212, -1.1200295944373644},
    {4, 2, 65.181870380015255, 1979.0723885675473, -1.1201140705149306},
    {4, 2, 65.181870380015255, 1979.0723885675473, -1.1201140705149306},
    {4, 2, 65.181870380015255, 1979.0723885675473, -1.1201140705149306},
    {4, 2, 65.181870380015255, 1979.0723885675473, -1.1201140705149306},
    {4, 2, 65.181870380015255, 1979.0723885675473, -1.1201140705149306},
    {4, 2, 65.181870380015482, 1979.0723885675579, -1.1201140705149411},
    {20, 2, 65.181870380016022, 1979.0723885675825, -1.1201140705149206},
    {4, 6, 65.183846676533761, 1979.1220872352183, -1.1192384351778875},
    {10, 2, 65.181870380016008, 1979.0723885675823, -1.1201140705149224},
    {10, 2, 65.181870380016022, 1979.072388567582, -1.1201140705149248},
    {4, 6, 65.181869560388606, 1979.0724067303724, -1.1201136141006875},
    {10, 2, 65.181870380016008, 1979.072388567582, -1.1201140705149228},
    {4, 6, 65.181897504160688, 1979.0726331215826, -1.1201205306043749},
    {10, 2, 65.181870380016008, 1979.072388567582, -1.1201140705149228},
    {20, 2, 65.181870380016022, 1979.0723885675823, -1.1201140705149208},
    {4, 6, 65.221463766535337, 1980.0045392511338, -1.0965157091073063},
    {10, 2, 65.181870380016036, 1979.0723885675827, -1.1201140705149173},
    {10, 2, 65.181870380016036, 1979.0723885675827, -1.1201140705149173},
    {4, 6, 65.181870275786835, 1979.0723973014233, -1.1201138655701266},
    {10, 2, 65.181870380016036, 1979.0723885675827, -1.1201140705149173},
    {4, 6, 65.181870275786835, 1979.0723973014233, -1.1201138655701266},
    {10, 2, 65.181870380016008, 1979.0723885675823, -1.1201140705149197},
    {10, 2, 180.3412376315211, 3760.896569135914, -7.1447324488018316},
    {4, 6, 180.33923582351892, 3760.8203913948414, -7.1454900548715976},
    {8, 2, 180.34123763153207, 3760.8965691357416, -7.144732448801272},
    {6, 2, 180.34123763152766, 3760.8965691355879, -7.1447324487986794},
    {4, 6, 180.34123766876479, 3760.8965802369025, -7.1447323633696644},
    {7, 2, 180.3412376315276, 3760.8965691356625, -7.1447324488020865},
    {4, 6, 180.34123215592123, 3760.8962381154261, -7.1447330387912684},
    {7, 2, 180.34123763155503, 3760.8965691365788, -7.1447324487978632},
    {12, 2, 180.34123763153212, 3760.8965691357398, -7.1447324488001813},
    {4, 6, 180.31734910613116, 3760.8805512172426, -7.1463814439241293},
    {6, 2, 180.34123763153121, 3760.8965691356861, -7.1447324488071944},
    {6, 2, 180.34123763153121, 3760.8965691356861, -7.1447324488071944},
    {4, 6, 180.34123866765285, 3760.8965994742348, -7.1447324971409447},
    {6, 2, 180.34123763153389, 3760.8965691358608, -7.1447324488030208},
    {4, 6, 180.34123771822459, 3760.8965751582564, -7.1447324434300281},
    {6, 2, 180.34123763152346, 3760.8965691355193, -7.1447324488033059},
    {12, 2, 48.991868370977976, 1088.8140073596164, -1.1064995454168924},
    {4, 6, 48.997472248245366, 1088.9470374283842, -1.1060916747413891},
    {8, 2, 48.991868371041804, 1088.814007361312, -1.1064995454170192},
    {6, 2, 48.991868371128398, 1088.8140073638251, -1.1064995454156235},
    {4, 6, 48.991868128367585, 1088.8140044748964, -1.1064995299524707},
    {7, 2, 48.991868370921743, 1088.8140073583249, -1.1064995454166595},
    {4, 6, 48.991872094539438, 1088.8140743506415, -1.1064996505346247},
    {7, 2, 48.991868370940644, 1088.8140073588525, -1.1064995454181894},
    {15, 2, 48.991868371048909, 1088.8140073615177, -1.106499545422543},
    {4, 6, 48.973913927890294, 1088.4479155153736, -1.1105731994275139},
    {7, 2, 48.991868371046635, 1088.8140073614177, -1.1064995454180273},
    {7, 2, 48.991868371046635, 1088.8140073614177, -1.1064995454180273},
    {4, 6, 48.991868453487029, 1088.8140145338666, -1.1064994958462309},
    {6, 2, 48.991868371072144, 1088.8140073620705, -1.1064995454188573},
    {4, 6, 48.991868584401111, 1088.8140124173553, -1.1064995470808117},
    {6, 2, 48.991868371064065, 1088.8140073618936, -1.1064995454177571},
    {6, 2, 48.991868371049257, 1088.8140073615211, -1.1064995454176101},
    {4, 6, 48.991867931083917, 1088.8140044752574, -1.1064995340527317},
    {5, 2, 48.991868371049073, 1088.8140073614811, -1.1064995454179745},
    {4, 2, 48.991868371049065, 1088.8140073614807, -1.1064995454179745},
    {4, 2, 48.991868371049065, 1088.8140073614807, -1.1064995454179745},
    {4, 2, 48.991868371048859, 1088.8140073614748, -1.1064995454179674},
    {4, 2, 48.991868371048859, 1088.8140073614748, -1.1064995454179674},
    {4, 2, 48.991868371048952, 1088.8140073614793, -1.1064995454179158},
    {8, 2, 48.991868371049165, 1088.8140073614845, -1.1064995454179589},
    {4, 6, 48.997686328322878, 1088.9615815967461, -1.1056437615284105},
    {4, 2, 48.991868371049051, 1088.81400736148, -1.1064995454179796},
    {4, 2, 48.991868371049051, 1088.81400736148, -1.1064995454179796},
    {4, 2, 48.991868371049051, 1088.81400736148, -1.1064995454179796},
    {3, 2, 48.991868371052277, 1088.8140073617265, -1.106499545418407},
    {3, 2, 48.991868371052277, 1088.8140073617265, -1.106499545418407},
    {3, 2, 48.991868371063667, 1088.8140073621055, -1.1064995454154776},
    {6, 2, 48.99186837104115, 1088.8140073613122, -1.1064995454180124},
    {4, 6, 48.991866639397962, 1088.8139643084025, -1.1064994454664374},
    {4, 2, 48.991868371055141, 1088.814007361733, -1.1064995454182076},
    {4, 2, 48.991868371049058, 1088.8140073614804, -1.106499545417976},
    {4, 2, 48.991868371049058, 1088.8140073614804, -1.106499545417976},
    {4, 2, 48.991868371049428, 1088.8140073614964, -1.1064995454180144},
    {4, 2, 48.991868371049428, 1088.8140073614964, -1.1064995454180144},
    {4, 2, 48.99186837104839, 1088.8140073614702, -1.1064995454179611},
    {7, 2, 48.99186837103796, 1088.8140073612039, -1.1064995454182291},
    {4, 6, 48.992217743491572, 1088.8226861487201, -1.1064887482640891},
    {4, 2, 48.991868371049051, 1088.8140073614802, -1.1064995454179731},
    {4, 2, 48.991868371049051, 1088.8140073614802, -1.1064995454179731},
    {4, 2, 48.991868371049051, 1088.8140073614802, -1.1064995454179731},
    {3, 2, 48.991868371052483, 1088.8140073615418, -1.1064995454181912},
    {3, 2, 48.991868371052483, 1088.8140073615418, -1.1064995454181912},
    {3, 2, 48.991868371088934, 1088.8140073626062, -1.1064995454177573},
    {10, 2, 48.991868371029042, 1088.8140073611298, -1.1064995454171178},
    {4, 6, 48.99747224824538, 1088.9470374283846, -1.1060916747413894},
    {10, 2, 48.991868371049073, 1088.8140073614809, -1.106499545417974},
    {10, 2, 48.991868371049087, 1088.8140073614813, -1.1064995454179756},
    {4, 6, 48.991868128367571, 1088.8140044748964, -1.1064995299524736},
    {10, 2, 48.991868371049073, 1088.8140073614811, -1.1064995454179751},
    {4, 6, 48.991872094539445, 1088.8140743506419, -1.1064996505346243},
    {10, 2, 48.991868371049073, 1088.8140073614809, -1.106499545417976},
    {20, 2, 48.99186837104908, 1088.8140073614811, -1.1064995454179758},
    {4, 6, 48.973913927890294, 1088.4479155153738, -1.1105731994275141},
    {10, 2, 48.991868371049073, 1088.8140073614811, -1.1064995454179758},
    {10, 2, 48.991868371049073, 1088.8140073614811, -1.1064995454179758},
    {4, 6, 48.991868453487044, 1088.8140145338668, -1.1064994958462318},
    {10, 2, 48.991868371049087, 1088.8140073614811, -1.1064995454179769},
    {4, 6, 48.991868584401118, 1088.8140124173551, -1.1064995470808126},
    {10, 2, 48.991868371049073, 1088.8140073614811, -1.1064995454179751},
};

// Guards the accelerators against a change in their arithmetic. A different order of operations
// may move the last digits of the solution, but it may not change the status or the iteration
// count of any case.
TEST(SweepLayout, SolutionsStatusesAndCountsAsOnTheCombinedRows) {
    const auto list = cases();
    // Rows are paired by index, so a length mismatch has to stop the test before the loop reads
    // past the table.
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t k = 0; k < list.size(); ++k) {
        const Case& c = list[k];
        const Expected& e = expected[k];
        const std::string what = "problem " + std::to_string(c.problem) + " iaccel " +
                                 std::to_string(c.iaccel) + " redblk " + std::to_string(c.redblk) +
                                 " factor " + std::to_string(c.factor) + " itmax " + std::to_string(c.itmax);
        Outcome o = run(c);
        EXPECT_EQ(o.status, e.status) << what;
        EXPECT_EQ(o.iterations, e.iterations) << what;
        double s1 = 0.0, s2 = 0.0, s3 = 0.0, scale = 0.0;
        for (int i = 0; i < static_cast<int>(o.x.size()); ++i) {
            s1 += o.x[i];
            s2 += (i + 1) * o.x[i];
            s3 += std::cos(i + 1.0) * o.x[i];
            // This sum bounds the size of all three weighted sums, since the weights 1, i and cos
            // i are at most i in magnitude for i from 1. It makes the tolerance relative: where x
            // has no negative entries it equals s2, so for s2 near 1979 the allowed difference is
            // about 2e-9.
            scale += (i + 1) * std::abs(o.x[i]);
        }
        EXPECT_NEAR(s1, e.s1, 1e-12 * scale) << what;
        EXPECT_NEAR(s2, e.s2, 1e-12 * scale) << what;
        EXPECT_NEAR(s3, e.s3, 1e-12 * scale) << what;
        // A second solve of the same system repeats the first bit for bit.
        Outcome again = run(c);
        EXPECT_EQ(again.iterations, o.iterations) << what;
        // Comparing bytes is stricter than comparing values, as 0.0 and -0.0 would count as
        // different. The second run rebuilds the matrix and the factor too, so it also shows that
        // no state left by the first solve leaks into the next.
        EXPECT_EQ(std::memcmp(again.x.data(), o.x.data(), o.x.size() * sizeof(double)), 0) << what;
    }
}

// Solves with the same factor twice, once from the combined rows and once from the split layout,
// and wants identical bits. That holds only if both sweeps combine the same terms in the same
// order, so regrouping the sums in one of them breaks this test.
TEST(SweepLayout, PreconditionerSolveEqualsTheCombinedRows) {
    for (int p : {0, 1})
        for (int redblk : {0, 1})
            for (int factor = 0; factor <= 4; ++factor)
                for (bool reversed : {false, true}) {
                    Csr m = problem(p);
                    rt::Array<double> rhs(m.n);
                    // Scaling is never symmetric here, as no accelerator is involved. The reversed
                    // order is included so that the layout is also tested on a factor with another
                    // elimination order.
                    prepare(m, rhs, 0, redblk, factor, reversed);
                    using namespace quenlo12;
                    // Both factorisation routes must leave the layout ready for the current sizes.
                    // In the count that follows, the size of L is read at the pointer past the
                    // last row but that of U at row 1, so the U pointers run the opposite way to
                    // those of L. A tridiagonal factor of order 3 would give 2 + 2 + 3 = 7
                    // entries.
                    ASSERT_TRUE(quenlo_sweep::ready(mnblak, mnfill));
                    // L, U and the pivots together hold every entry of the factor once.
                    EXPECT_EQ(ilf(mnblak + 1) - 1 + iuf(1) - 1 + mnblak, mnfill);
                    std::vector<double> r(mnblak), z1(mnblak), z2(mnblak);
                    // The entries vary in size and sign, so a term taken from the wrong column or
                    // in the wrong order is likely to show in the result.
                    for (int i = 0; i < mnblak; ++i) r[i] = std::sin(1.0 + 0.7 * i);
                    // The level-of-fill factorisation holds the factor in the layout alone.
                    if (factor <= 2) quenlo_sweep::row_values(mnblak, iaf, idiagf, af);
                    // The reference solve reads the combined values in af. For factors 0 to 2
                    // these must first be written out of the layout by row_values; for factors 3
                    // and 4 they are used as the factorisation left them.
                    w0lu(mnblak, mnfill, iaf, jaf, idiagf, af, r.data(), z1.data(), 0);
                    quenlo_sweep::apply(mnblak, r.data(), z2.data());
                    EXPECT_EQ(std::memcmp(z1.data(), z2.data(), z1.size() * sizeof(double)), 0)
                        << p << " " << redblk << " " << factor << " " << reversed;
                }
}

// The layout holds numbers, so after an analysis, which fixes only structure, it must not be used.
// The test follows the ready state through analysis, factorisation and a second analysis; scaling
// is left out because it has no bearing on this.
TEST(SweepLayout, AnalysisInvalidatesTheLayoutUntilTheFactorisation) {
    Csr m = problem(1);
    rt::Array<int> lorder(m.n);
    int ierr = 0;
    w1anly(m.n, 4 * m.n * m.n, m.ia, m.ja, 0, 1, lorder, ierr, 6);
    ASSERT_EQ(ierr, 0);
    EXPECT_FALSE(quenlo_sweep::ready(quenlo12::mnblak, quenlo12::mnfill));
    w1fctr(m.ia, m.ja, m.a, 0, 0.0, ierr, 6);
    ASSERT_EQ(ierr, 0);
    EXPECT_TRUE(quenlo_sweep::ready(quenlo12::mnblak, quenlo12::mnfill));
    // A new analysis takes the layout out of use until its own factorisation.
    w1anly(m.n, 4 * m.n * m.n, m.ia, m.ja, 0, 0, lorder, ierr, 6);
    // No factorisation has followed the second analysis, so the layout filled for the level 1
    // factor must not be offered for the level 0 pattern.
    EXPECT_FALSE(quenlo_sweep::ready(quenlo12::mnblak, quenlo12::mnfill));
}

// Rebuilds the expected level 0 pattern row by row from the matrix and compares it with what the
// analysis stored. At level 0 no entries are added, so each factor row has exactly the black
// columns of its matrix row.
TEST(LevelZero, PatternIsTheSortedBlackMatrixPattern) {
    for (int p : {0, 1})
        for (int redblk : {0, 1})
            for (bool reversed : {false, true}) {
                Csr m = problem(p);
                rt::Array<double> rhs(m.n);
                prepare(m, rhs, 0, redblk, 0, reversed);
                using namespace quenlo12;
                const std::string what =
                    std::to_string(p) + " " + std::to_string(redblk) + " " + std::to_string(reversed);
                ASSERT_EQ(iaf(1), 1);
                for (int k = 1; k <= mnblak; ++k) {
                    // The index k counts black unknowns: iblata leads from k to the matrix row,
                    // and iatorb from a matrix column back to the black numbering, with no
                    // positive value for a column outside it. If a row's columns map to 0, 2 and
                    // 1, the first is dropped and the expected row is 1, 2.
                    const int i = iblata(k);
                    std::vector<int> cols;
                    for (int q = m.ia(i); q < m.ia(i + 1); ++q)
                        if (iatorb(m.ja(q)) > 0) cols.push_back(iatorb(m.ja(q)));
                    std::sort(cols.begin(), cols.end());
                    // The end is found by adding the row length to the address of the first entry.
                    // Taking the address of jaf(iaf(k + 1)) would, for the last row, index one
                    // past the stored pattern.
                    std::vector<int> got(&jaf(iaf(k)), &jaf(iaf(k)) + (iaf(k + 1) - iaf(k)));
                    ASSERT_EQ(got, cols) << what << " row " << k;
                    // idiagf holds a position within jaf, not a column, so the column stored at
                    // that position must be the row's own number.
                    EXPECT_EQ(jaf(idiagf(k)), k) << what;
                }
                EXPECT_EQ(mnfill, iaf(mnblak + 1) - 1);
            }
}

TEST(RowProducts, EveryRangeGivesTheSumsOfTheRowsTakenAlone) {
    // Rows of lengths 0 .. 6 in runs of 1 .. 9 rows, so that the groups of four rows of equal
    // length begin and end anywhere; values of many magnitudes make the order of the sums show.
    std::vector<int> rs{1}, cj;
    std::vector<double> av;
    const int n = 120;
    for (int i = 0; i < n; ++i) {
        // For example i = 10 gives 10 / 2 = 5 entries, and rows 13 to 16 each have 2, which makes
        // a full group of four. Rows 0 to 8 are all empty, because i is smaller than its divisor.
        const int len = (i / (1 + i % 9)) % 7;
        for (int k = 0; k < len; ++k) {
            // Columns are one-based and wrap around, so they need not ascend: row 16 has columns
            // 113 and 6. No column repeats within a row, as the offsets reach at most 65, below n.
            cj.push_back(1 + (i * 7 + k * 13) % n);
            // The exponent lies between -20 and 19, so terms of one row can differ by many powers
            // of two and adding them in another order rounds differently.
            av.push_back(std::ldexp(std::sin(1.0 + i + 0.3 * k), (i * 5 + k * 11) % 40 - 20));
        }
        rs.push_back(static_cast<int>(cj.size()) + 1);
    }
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = std::cos(0.7 * i) * std::ldexp(1.0, i % 30 - 15);
    std::vector<double> alone(n);
    // The reference adds each row from left to right, starting at 0.0. Subtracting 1 turns the
    // one-based pointers and columns into vector indices.
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int p = rs[i] - 1; p < rs[i + 1] - 1; ++p) s += av[p] * v[cj[p] - 1];
        alone[i] = s;
    }
    // Ranges are zero-based and exclude last. They cover the whole matrix, ends that need not fall
    // on a group of four, four rows, one row and no row. The rows of 5 to 9 and 7 to 8 are all
    // empty, so there the product must write 0.0.
    for (auto [first, last] : {std::pair{0, n}, {3, 118}, {5, 9}, {7, 8}, {10, 10}}) {
        // The value -1.0 marks rows that have not been written, so a store outside the requested
        // range, or an empty row that was skipped, becomes visible.
        std::vector<double> w(n, -1.0);
        quenlo_rows::times(first, last, rs.data(), cj.data(), av.data(), v.data(), w.data());
        for (int i = 0; i < n; ++i) {
            if (i >= first && i < last) {
                EXPECT_EQ(std::memcmp(&w[i], &alone[i], sizeof(double)), 0)
                    << first << " " << last << " " << i;
            } else {
                EXPECT_EQ(w[i], -1.0) << "row " << i << " outside " << first << " .. " << last;
            }
        }
    }
}

// Advising an array may change the pages behind it but not its values. Both arrays hold values
// that can be computed again from the index, so no copy is needed for the comparison.
TEST(HugePages, AdvisedArraysKeepTheirContents) {
    // 9 MB starting off a 2 MB boundary, advised twice, and a small array left alone.
    rt::Array<double> big(9 * 131072 + 3), small(1000);
    for (std::int64_t i = 1; i <= big.size(); ++i) big(i) = std::sin(0.001 * i);
    for (std::int64_t i = 1; i <= small.size(); ++i) small(i) = i;
    for (int k = 0; k < 2; ++k) {
        quenlo_pages::advise(big);
        quenlo_pages::advise(small);
        // This overload takes a bare address, here one element (8 bytes) into the array, so it
        // covers a range that does not begin where the array does and that overlaps memory already
        // advised.
        quenlo_pages::advise(static_cast<const void*>(big.data() + 1), 8 * 131072);
    }
    // Exact equality is right here, since the same expression is evaluated again and no arithmetic
    // was done on the stored values. ASSERT stops at the first difference instead of reporting
    // over a million of them.
    for (std::int64_t i = 1; i <= big.size(); ++i) ASSERT_EQ(big(i), std::sin(0.001 * i)) << i;
    for (std::int64_t i = 1; i <= small.size(); ++i) ASSERT_EQ(small(i), i);
}

}  // namespace
}  // namespace tnw
