#!/usr/bin/env bash
# Fails on an include that runs upward between the layers of the source
# tree. Each folder may include its own headers and those of the folders
# listed after it here, nothing else (ARCHITECTURE.md tells what each owns):
#
#   driver          everything below (driver/console too)
#   driver/console  stage tablestore       (the screen behind the console)
#   map             export coupling stage tablestore
#   export          coupling stage tablestore
#   import          stage tablestore
#   coupling        stage tablestore
#   stage           tablestore
#   tablestore      -
#
# Tests, benchmarks and fuzz targets may include any layer.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A may=(
  [driver]="driver driver/console map export import coupling stage tablestore"
  [driver/console]="driver/console stage tablestore"
  [map]="map export coupling stage tablestore"
  [export]="export coupling stage tablestore"
  [import]="import stage tablestore"
  [coupling]="coupling stage tablestore"
  [stage]="stage tablestore"
  [tablestore]="tablestore"
)

bad=0
for dir in "${!may[@]}"; do
  for file in "$dir"/*.h "$dir"/*.cc; do
    [ -e "$file" ] || continue
    while IFS= read -r line; do
      number=${line%%:*}
      header=${line#*:}
      header=${header#*\"}
      header=${header%%\"*}
      layer=${header%/*}
      # The screen's headers are driver/console/...; the other layers' are
      # one folder deep.
      [ "$layer" = "$header" ] && continue  # "name.h" without a folder
      ok=0
      for allowed in ${may[$dir]}; do
        [ "$layer" = "$allowed" ] && ok=1
      done
      if [ $ok -eq 0 ]; then
        echo "$file:$number: includes $header, which $dir may not include" >&2
        bad=1
      fi
    done < <(grep -n '^#include "' "$file")
  done
done
if [ $bad -ne 0 ]; then
  echo "check-layers: an include runs upward (see the head of scripts/check-layers.sh)" >&2
  exit 1
fi
echo "check-layers: every include runs down the layers"
