#!/bin/sh
# A throwaway PostgreSQL server for the tests of the shared account book.
#
#   pgcluster.sh run COMMAND [ARG...]
#       Creates a cluster in a new temporary folder, starts it, runs COMMAND
#       with TAMROC_TEST_PG set to the server's address, then stops the server
#       and removes the folder, whatever COMMAND or a signal did. Where no
#       PostgreSQL server programs are installed, COMMAND runs without
#       TAMROC_TEST_PG and the server tests report themselves skipped.
#   pgcluster.sh start DIR      (by hand) the same cluster in DIR, left running;
#                               prints the address
#   pgcluster.sh stop DIR       stops it again
#
# The server listens on a socket in the folder (no password) and on a free
# port of 127.0.0.1 (password "tamroc-test-pw" for user "tamroc"), so that
# both ways of reaching a server are tested. The server never runs as root:
# as root, the cluster belongs to the user "postgres" (or "nobody").
set -e

PGTEST_USER=tamroc
PGTEST_PASSWORD=tamroc-test-pw

bindir() {
    if [ -n "$PG_BINDIR" ]; then echo "$PG_BINDIR"; return; fi
    for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5 -n -r); do
        if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then echo "$d"; return; fi
    done
    d=$(dirname "$(command -v initdb 2>/dev/null || echo /nonexistent/initdb)")
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then echo "$d"; fi
}

owner() {
    if [ "$(id -u)" -ne 0 ]; then id -un; return; fi
    if id postgres >/dev/null 2>&1; then echo postgres; else echo nobody; fi
}

# Runs a command as the cluster's owner.
as_owner() {
    if [ "$(id -u)" -ne 0 ]; then "$@"; return; fi
    if command -v runuser >/dev/null 2>&1; then
        runuser -u "$(owner)" -- "$@"
    else
        su -s /bin/sh "$(owner)" -c "$(printf '%s ' "$@")"
    fi
}

start() {
    dir=$1
    bin=$(bindir)
    [ -n "$bin" ] || { echo "pgcluster: no PostgreSQL server programs found" >&2; return 1; }
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" -ne 0 ] || chown "$(owner)" "$dir"
    printf '%s\n' "$PGTEST_PASSWORD" > "$dir/pw"
    [ "$(id -u)" -ne 0 ] || chown "$(owner)" "$dir/pw"
    # The C collation sorts text by its bytes, as SQLite does.
    as_owner "$bin/initdb" -D "$dir/data" -U "$PGTEST_USER" --pwfile="$dir/pw" \
        --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; return 1; }
    rm -f "$dir/pw"
    tries=0
    while :; do
        # a port from the process number and the time, tried again if taken
        port=$(( 20000 + ( $$ * 7 + $(date +%s) + tries * 131 ) % 30000 ))
        if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off \
-c synchronous_commit=off -c full_page_writes=off -c max_connections=60" start >/dev/null 2>&1; then
            break
        fi
        tries=$((tries + 1))
        if [ "$tries" -ge 5 ]; then cat "$dir/server.log" >&2; return 1; fi
    done
    echo "$port" > "$dir/port"
    chmod 755 "$dir" # the tests reach the socket in it
}

stop() {
    dir=$1
    bin=$(bindir)
    if [ -n "$bin" ] && [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
}

address() {
    dir=$1
    echo "postgresql://$PGTEST_USER@/postgres?host=$dir&port=$(cat "$dir/port")"
}

mode=$1
[ $# -gt 0 ] && shift
case "$mode" in
run)
    if [ -z "$(bindir)" ]; then
        echo "pgcluster: PostgreSQL is not installed; the server tests are skipped."
        "$@"
        exit $?
    fi
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tamroc-pg.XXXXXX")
    cleanup() {
        stop "$dir"
        rm -rf "$dir"
    }
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    if start "$dir"; then
        TAMROC_TEST_PG=$(address "$dir")
        TAMROC_TEST_PG_TCP="postgresql://$PGTEST_USER:$PGTEST_PASSWORD@127.0.0.1:$(cat "$dir/port")/postgres"
        export TAMROC_TEST_PG TAMROC_TEST_PG_TCP
        echo "pgcluster: server tests against $TAMROC_TEST_PG"
    else
        echo "pgcluster: the server did not start; the server tests are skipped."
    fi
    set +e
    "$@"
    rc=$?
    exit $rc
    ;;
start)
    start "$1"
    address "$1"
    ;;
stop)
    stop "$1"
    ;;
*)
    echo "usage: $0 run COMMAND... | start DIR | stop DIR" >&2
    exit 2
    ;;
esac
