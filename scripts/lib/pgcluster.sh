# Shell functions for a private PostgreSQL 15 cluster in a folder of our own.
# Source this file; then: pg_cluster_init DIR PORT, pg_cluster_start DIR, pg_cluster_stop DIR.
# When run as root the cluster belongs to the user "postgres" (initdb refuses root).

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}

# The user that owns the cluster's files and processes.
pg_cluster_owner() {
  if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi
}

# Runs a command as the cluster's owner.
pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# A TCP port on 127.0.0.1 that nothing listens on.
pg_free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 30000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# pg_cluster_init DIR PORT: a new cluster in DIR/data listening on 127.0.0.1:PORT and on a
# socket in DIR that only the cluster's owner may open; see pg_cluster_secure for who may log in.
pg_cluster_init() {
  local dir=$1 port=$2 owner
  owner=$(pg_cluster_owner)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$owner" "$dir"
  pg_as_owner "$PG_BIN/initdb" -D "$dir/data" -U "$owner" -E UTF8 --locale=C.UTF-8 \
    --auth-local=peer --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2; return 1; }
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
max_connections = 200
password_encryption = scram-sha-256
CONF
  pg_cluster_logical "$dir"
  pg_cluster_secure "$dir" >/dev/null
}

# pg_cluster_secure DIR: who may log in. The socket is the cluster owner's alone (mode 0700) and
# takes the superuser only from the operating-system account that runs these scripts (peer
# authentication: root, when it runs them, logs in as "postgres"); every other login comes over
# TCP with a scram password. Nothing is trusted. Prints "changed" when it had to change a file
# (the server then needs a restart).
pg_cluster_secure() {
  local dir=$1 owner me hba ident links changed=""
  owner=$(pg_cluster_owner)
  me=$(id -un)
  hba="# Written by scripts/lib/pgcluster.sh (pg_cluster_secure).
# TYPE  DATABASE  USER  ADDRESS       METHOD
local   all       all                 peer map=tillbook
host    all       all   127.0.0.1/32  scram-sha-256
host    all       all   ::1/128       scram-sha-256"
  ident="# Written by scripts/lib/pgcluster.sh (pg_cluster_secure).
# MAPNAME  SYSTEM-USERNAME  PG-USERNAME
tillbook   $owner  $owner"
  [ "$me" != "$owner" ] && ident="$ident
tillbook   $me  $owner"
  # The office link's lines (scripts/office-link) stay on top, where first match needs them.
  links=$(awk '/^# BEGIN tillbook office link /{keep=1} keep{print} /^# END tillbook office link /{keep=0}' \
    "$dir/data/pg_hba.conf" 2>/dev/null)
  [ -z "$links" ] || hba="$links
$hba"
  if [ "$(cat "$dir/data/pg_hba.conf" 2>/dev/null)" != "$hba" ]; then
    printf '%s\n' "$hba" >"$dir/data/pg_hba.conf"; changed=1
  fi
  if [ "$(cat "$dir/data/pg_ident.conf" 2>/dev/null)" != "$ident" ]; then
    printf '%s\n' "$ident" >"$dir/data/pg_ident.conf"; changed=1
  fi
  if ! grep -q "^unix_socket_permissions = 0700$" "$dir/data/postgresql.conf"; then
    echo "unix_socket_permissions = 0700" >>"$dir/data/postgresql.conf"; changed=1
  fi
  [ -z "$changed" ] || echo changed
}

# Logical decoding, which a shop's link to its head office needs (scripts/office-link); room
# for ten shops' slots and a head office's ten subscriptions. Takes effect at the next start.
pg_cluster_logical() {
  grep -q '^wal_level = logical$' "$1/data/postgresql.conf" && return 0
  cat >>"$1/data/postgresql.conf" <<CONF
wal_level = logical
max_wal_senders = 30
max_replication_slots = 30
max_worker_processes = 24
max_logical_replication_workers = 16
CONF
}

# Settings that trade durability for speed: only for throwaway test clusters.
pg_cluster_fast() {
  cat >>"$1/data/postgresql.conf" <<CONF
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
}

pg_cluster_start() {
  local dir=$1
  pg_as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
    cat "$dir/server.log" >&2; return 1; }
}

pg_cluster_stop() {
  local dir=$1
  [ -f "$dir/data/postmaster.pid" ] || return 0
  pg_as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
}

pg_cluster_restart() {
  local dir=$1
  pg_as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -m fast restart >/dev/null || {
    cat "$dir/server.log" >&2; return 1; }
}

pg_cluster_running() {
  pg_as_owner "$PG_BIN/pg_ctl" -D "$1/data" status >/dev/null 2>&1
}

# The port a cluster in DIR was set up with.
pg_cluster_port() {
  sed -n "s/^port = \([0-9]*\)$/\1/p" "$1/data/postgresql.conf" | tail -n 1
}
