#include "velmora/model/vr_data/mbalflow.h"

namespace tnw::vr_data {

filebuffermod::FileBuffer waterbalbuf;
rt::Array<filebuffermod::FileBuffer> hydrographbuf;
filebuffermod::FileBuffer fluxnodebuf;
filebuffermod::FileBuffer fluxnodeswgwbuf;
filebufferbinarymod::FileBufferBinary fluxnodebinbuf;
rt::Array<filebuffermod::FileBuffer> resspillbuf;
rt::Array<filebuffermod::FileBuffer> excholfbuf;
rt::Array<filebuffermod::FileBuffer> exchchanbuf;
rt::Array<filebuffermod::FileBuffer> areambalbuf;
rt::Array<filebuffermod::FileBuffer> slicefluxbuf;

}  // namespace tnw::vr_data
