// Per-thread layout of the level-ordered threaded solve: subdomain sizes, the local row ranges of
// each thread at each solve level and the ranges it exchanges with its neighbours.
#include "velmora/model/vr_data/parallel.h"

namespace tnw::vr_data {

rt::Array2<int> tid_start;
rt::Array2<int> tid_end;
rt::Array<int> solvlevel;
rt::Array<int> tid_array_size;
rt::Array2<int> fr_lc_s;
rt::Array2<int> fr_lc_e;
rt::Array2<int> to_gb_s;
rt::Array2<int> to_gb_e;
rt::Array2<int> fr_gb_s;
rt::Array2<int> fr_gb_e;
rt::Array2<int> to_lc_s;
rt::Array2<int> to_lc_e;
rt::Array<int> lc_tid_s;
rt::Array<int> lc_tid_e;
rt::Array<int> gb_tid_s;
rt::Array<int> gb_tid_e;

}  // namespace tnw::vr_data
