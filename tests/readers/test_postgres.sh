#!/usr/bin/env bash
# A PostgreSQL server of its own for the reader tests, so that they need no
# server set up on the machine: a new cluster in a scratch folder, reached
# only through a socket in that folder (no TCP port), with the role and the
# database bibcouple. ctest starts it before the first reader test and stops
# it after the last (the fixture "postgres" in tests/CMakeLists.txt).
#
#   test_postgres.sh start ENVFILE   writes PGHOST=..., PGUSER=... to ENVFILE
#   test_postgres.sh stop ENVFILE    stops the server ENVFILE names, removes both
#
# As root the cluster belongs to the user postgres (the server refuses to
# run as root). Where PostgreSQL is not installed, start writes no ENVFILE
# and says so; the tests that load into PostgreSQL then skip.
set -euo pipefail
action=${1:?start or stop}
envfile=${2:?the connection file}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop() {
  [ -f "$envfile" ] || return 0
  local folder
  folder=$(sed -n 's/^BIBCOUPLE_PG_FOLDER=//p' "$envfile")
  rm -f "$envfile"
  [ -n "$folder" ] && [ -d "$folder" ] || return 0
  as_owner "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$folder"
}

# The newest installed server (Debian keeps it off the PATH).
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] && command -v pg_ctl >/dev/null 2>&1; then
  bin=$(dirname "$(command -v pg_ctl)")
fi

case "$action" in
  stop)
    [ -n "$bin" ] && stop
    exit 0
    ;;
  start) ;;
  *)
    echo "usage: $0 start|stop ENVFILE" >&2
    exit 2
    ;;
esac

if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  rm -f "$envfile"
  echo "PostgreSQL is not installed (Debian package postgresql): the tests that load into it skip."
  exit 0
fi
stop # a server left by an interrupted run

folder=$(mktemp -d "${TMPDIR:-/tmp}/bibcouple-postgres-XXXXXX")
[ "$(id -u)" -eq 0 ] && chown postgres: "$folder"
log="$folder/server.log"
if ! as_owner "$bin/initdb" -D "$folder/data" -U bibcouple --auth=trust -E UTF8 --no-locale \
      >"$folder/initdb.log" 2>&1 ||
   ! as_owner "$bin/pg_ctl" -D "$folder/data" -l "$log" -w -t 60 \
      -o "-c listen_addresses='' -k $folder -p 5432 -c fsync=off" start >/dev/null ||
   ! "$bin/psql" -X -q -h "$folder" -p 5432 -U bibcouple -d postgres \
      -c 'CREATE DATABASE bibcouple' >/dev/null; then
  echo "The tests' PostgreSQL server did not start:" >&2
  cat "$folder/initdb.log" "$log" >&2 2>/dev/null || true
  as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$folder"
  exit 1
fi
cat >"$envfile" <<EOF
PGHOST=$folder
PGPORT=5432
PGUSER=bibcouple
PGDATABASE=bibcouple
BIBCOUPLE_PG_FOLDER=$folder
EOF
echo "PostgreSQL $("$bin/postgres" --version | awk '{print $3}') for the tests, at $folder"
