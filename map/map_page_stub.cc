// A plain page until the built page template is linked in: the map's data
// in the data element and its title.
#include "map/map_page.h"

namespace bib {

std::string_view MapPageTemplate() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Map</title></head>\n"
         "<body><script type=\"application/json\" "
         "id=\"bibcouple-map-data\">@BIBCOUPLE_MAP_DATA@</script></body></html>\n";
}

}  // namespace bib
