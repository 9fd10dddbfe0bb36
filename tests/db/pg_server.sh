#!/usr/bin/env bash
# A throw-away PostgreSQL server on loopback for the database tests, reached through Debian's
# psqlODBC registered under an SQL Server driver name in a private ODBC configuration (not /etc).
#   pg_server.sh start STATE_DIR SCHEMA_SQL   starts it, loads the test databases
#   pg_server.sh stop STATE_DIR               stops it and removes its files
# STATE_DIR receives: port, datadir, odbc/odbcinst.ini, odbc/odbc.ini, server.log.
set -euo pipefail

action=$1
state=$2

pg_bin() {
  local b
  for b in /usr/lib/postgresql/*/bin; do
    [ -x "$b/pg_ctl" ] && { echo "$b"; return; }
  done
  echo "pg_server.sh: PostgreSQL server binaries not found" >&2
  exit 1
}

# initdb and the server refuse to run as root.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state/datadir" ] || return 0
  local data
  data=$(cat "$state/datadir")
  if [ -d "$data/data" ]; then
    as_pg "$(pg_bin)/pg_ctl" -D "$data/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$data"
  rm -f "$state/datadir" "$state/port"
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

schema=$3
bin=$(pg_bin)
stop
mkdir -p "$state/odbc"
data=$(mktemp -d /tmp/suiheng-pg.XXXXXX)
echo "$data" >"$state/datadir"
mkdir -p "$data/sock"
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$data"
chmod 700 "$data"
trap 'echo "pg_server.sh: start failed" >&2; cat "$state/server.log" >&2 2>/dev/null || true; stop' ERR

as_pg "$bin/initdb" --no-sync -D "$data/data" -U postgres -E UTF8 --locale=C \
  --auth-local=trust --auth-host=scram-sha-256 >/dev/null
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_pg "$bin/pg_ctl" -D "$data/data" -w -t 60 -l "$data/server.log" \
  -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$data/sock -c fsync=off -c full_page_writes=off" \
  start >/dev/null
ln -sf "$data/server.log" "$state/server.log"
echo "$port" >"$state/port"

# The driver, registered for these tests only. SQLDrivers then lists just this one name.
driver=""
for f in /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so; do
  [ -f "$f" ] && { driver=$f; break; }
done
[ -n "$driver" ] || { echo "pg_server.sh: psqlodbcw.so not found (package odbc-postgresql)" >&2; false; }
printf '[ODBC Driver 18 for SQL Server]\nDescription=PostgreSQL Unicode driver standing in for SQL Server\nDriver=%s\n' \
  "$driver" >"$state/odbc/odbcinst.ini"
: >"$state/odbc/odbc.ini"

as_pg "$bin/psql" -q -v ON_ERROR_STOP=1 -h "$data/sock" -p "$port" -U postgres -d postgres -f - <"$schema" >/dev/null
