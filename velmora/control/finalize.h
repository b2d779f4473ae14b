// The end of a run: final analysis results, the end-of-run head and concentration files, the
// processor-time file, the closing of files and the repeated transport warnings.
#pragma once

namespace tnw {

void finalize_program();
// Closes the particle-tracing files and every pool unit except the listing file and the
// output-file catalogue.
void close_files();
// The end-of-run head file "o.hen" is written: only then may the output opening replace an
// earlier one.
bool writes_final_heads();

}  // namespace tnw
