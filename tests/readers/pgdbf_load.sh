#!/usr/bin/env bash
# Loads tables of a result folder into PostgreSQL as the README shows:
# pgdbf's dump (core with its memo file core.dbt), every column name put in
# double quotes (pgdbf writes them bare, and `is` of core, like a surname
# column named DO or OR in matrix, is a reserved word in SQL), into psql.
# The connection comes from the PG* variables of the environment.
#
#   pgdbf_load.sh DIR TABLE...
set -euo pipefail
export LC_ALL=C  # column names are bytes, whatever the locale
dir=$1
shift
for t in "$@"; do
  memo=()
  [ -f "$dir/$t.dbt" ] && memo=(-m "$dir/$t.dbt")
  pgdbf "${memo[@]}" "$dir/$t.dbf"
done | sed -E '/^CREATE TABLE/s/(\(|, )([^ ,()"]+) /\1"\2" /g' |
  psql -X -q -v ON_ERROR_STOP=1
