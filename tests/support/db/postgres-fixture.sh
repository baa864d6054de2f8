#!/usr/bin/env bash
# Starts (start) or stops (stop) the PostgreSQL 15 server that the real-database tests share.
# Usage: postgres-fixture.sh start|stop <state folder>
# The server runs from a fresh temporary folder on a free loopback port, as the unprivileged
# postgres user when this runs as root, and logs every statement to a file the tests read.
# Connection facts go to <state folder>/postgres.facts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/fixture-common.sh"
. "$here/postgres-common.sh"

action=${1:-}
state=${2:-}
[ -n "$action" ] && [ -n "$state" ] || fixture_fail "usage: $0 start|stop <state folder>"
mkdir -p "$state"
facts="$state/postgres.facts"

stop_server()
{
    postgres_stop "$facts"
}

start_server()
{
    # A server left behind by an aborted run would hold its folder and port.
    stop_server

    local root
    root=$(mktemp -d /tmp/cor-pg.XXXXXX)
    chmod 755 "$root"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$root"
    fi
    cd "$root"
    local data="$root/data" log="$root/statements.log"

    if ! as_server_user "$pg_bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C \
        --auth-local=trust --auth-host=scram-sha-256 >"$root/initdb.log" 2>&1; then
        fixture_abandon "$root" "$root/initdb.log" "initdb failed"
    fi

    if ! postgres_start "$root" "$log" <<CONF; then
max_connections = 200
CONF
        fixture_abandon "$root" "$log" "the PostgreSQL server did not start"
    fi
    local port=$postgres_port

    local password notemp_password
    password=$(fixture_random_secret "pg-")
    notemp_password=$(fixture_random_secret "pgnt-")
    # Two roles whose passwords need braces in a connection string: one that is itself braced,
    # one that would end a braced value and inject a driver key if it were not escaped.
    local brace_password='{abc}'
    local special_password='x};DRIVER={y'

    if ! as_server_user "$pg_bin/psql" -X -q -h "$root" -p "$port" -U postgres -d postgres \
        -v ON_ERROR_STOP=1 -v pw="$password" -v ntpw="$notemp_password" -v bracepw="$brace_password" \
        -v specialpw="$special_password" >"$root/setup.log" 2>&1 <<'SQL'; then
CREATE ROLE cor_user LOGIN PASSWORD :'pw';
CREATE ROLE cor_notemp LOGIN PASSWORD :'ntpw';
CREATE ROLE cor_brace LOGIN PASSWORD :'bracepw';
CREATE ROLE cor_special LOGIN PASSWORD :'specialpw';
CREATE DATABASE cor_test OWNER cor_user;
\connect cor_test
REVOKE TEMPORARY ON DATABASE cor_test FROM PUBLIC;
GRANT TEMPORARY ON DATABASE cor_test TO cor_brace, cor_special;
GRANT USAGE ON SCHEMA public TO cor_notemp, cor_brace, cor_special;
ALTER DEFAULT PRIVILEGES FOR ROLE cor_user IN SCHEMA public GRANT SELECT ON TABLES TO cor_notemp;
SQL
        (cd "$root" && as_server_user "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >&2) || true
        fixture_abandon "$root" "$root/setup.log" "creating the test roles and database failed"
    fi

    local version
    version=$(postgres_version "$root" "$port")
    chmod 644 "$log"

    fixture_write_facts "$facts" \
        "host=127.0.0.1" \
        "port=$port" \
        "database=cor_test" \
        "admin_user=postgres" \
        "socket_dir=$root" \
        "user=cor_user" \
        "password=$password" \
        "notemp_user=cor_notemp" \
        "notemp_password=$notemp_password" \
        "brace_user=cor_brace" \
        "brace_password=$brace_password" \
        "special_user=cor_special" \
        "special_password=$special_password" \
        "statement_log=$log" \
        "server_version=$version" \
        "psql=$pg_bin/psql" \
        "data_dir=$data" \
        "root_dir=$root"
    fixture_note "PostgreSQL $version on 127.0.0.1:$port, statements in $log"
}

case "$action" in
start) start_server ;;
stop) stop_server ;;
*) fixture_fail "unknown action $action" ;;
esac
