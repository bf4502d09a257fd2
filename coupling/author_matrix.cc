#include "coupling/author_matrix.h"

namespace bib {

long MatrixColumns(RunContext& /*ctx*/, const Number& /*threshold*/) { return 0; }

void MatrixCount(RunContext& /*ctx*/) {}

}  // namespace bib
