#include "coupling/author_key.h"

#include "coupling/leest.h"

namespace bib {

std::string_view AuthorKey(std::string_view cleaned_name) { return SurnameOf(cleaned_name); }

}  // namespace bib
