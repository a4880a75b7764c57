#!/bin/sh
# Starts or stops a throw-away PostgreSQL for the service tests: a cluster in a new temporary
# folder, listening only on 127.0.0.1 (and a socket in that folder) on a port the OS picked.
# Usage: pg_cluster.sh start|stop STATE_FILE   (STATE_FILE receives the connection URL)
set -eu
action=$1
state=$2
pgbin=${QUILLORY_PG_BIN:-/usr/lib/postgresql/15/bin}

# initdb refuses to run as root; the cluster then belongs to the postgres system user.
as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
start)
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quillory-pg.XXXXXX")
  echo "$dir" > "$state.dir"
  if [ "$(id -u)" = 0 ]; then chown postgres: "$dir"; fi
  as_owner "$pgbin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --no-sync > "$dir/initdb.log"
  for attempt in 1 2 3; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if as_owner "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start > /dev/null; then
      echo "postgresql://postgres@127.0.0.1:$port" > "$state"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$state.dir" ]; then
    dir=$(cat "$state.dir")
    as_owner "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null || true
    rm -rf "$dir"
  fi
  rm -f "$state" "$state.dir"
  ;;
*)
  echo "usage: $0 start|stop STATE_FILE" >&2
  exit 2
  ;;
esac
