#!/usr/bin/env bash
# Starts (start) or stops (stop) a PostgreSQL 15 server that speaks TLS only, for the tests of
# certificate checks. Its CA and server certificate are made here, new for every start; a second
# CA of the same name but another key is the wrong one a check must refuse.
# Usage: postgres-tls-fixture.sh start|stop <state folder>
# Kept small (one role, one database, few connections) as it starts beside the other fixtures.
# Connection facts go to <state folder>/postgres-tls.facts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/fixture-common.sh"
. "$here/postgres-common.sh"

action=${1:-}
state=${2:-}
[ -n "$action" ] && [ -n "$state" ] || fixture_fail "usage: $0 start|stop <state folder>"
mkdir -p "$state"
facts="$state/postgres-tls.facts"

command -v openssl >/dev/null || fixture_fail "openssl is not installed"

stop_server()
{
    postgres_stop "$facts"
}

start_server()
{
    stop_server

    local root
    root=$(mktemp -d /tmp/cor-pg.tls.XXXXXX)
    chmod 755 "$root"
    cd "$root"
    local data="$root/data" log="$root/statements.log" certs="$root/certs"
    mkdir "$certs"

    # The server's certificate names the loopback address and localhost, as verify-full checks.
    if ! fixture_make_tls_certs "$certs" PostgreSQL; then
        fixture_abandon "$root" "$certs/openssl.log" "making the certificates failed"
    fi
    if [ "$(id -u)" -eq 0 ]; then
        chown -R postgres: "$root"
    fi

    # No sync: the cluster lives for one run.
    if ! as_server_user "$pg_bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C -N \
        --auth-local=trust --auth-host=scram-sha-256 >"$root/initdb.log" 2>&1; then
        fixture_abandon "$root" "$root/initdb.log" "initdb failed"
    fi
    # TCP only with TLS: a client that does not ask for it finds no entry.
    as_server_user tee "$data/pg_hba.conf" >/dev/null <<HBA
local all all trust
hostssl all all 127.0.0.1/32 scram-sha-256
HBA

    if ! postgres_start "$root" "$log" <<CONF; then
ssl = on
ssl_cert_file = '$certs/server.pem'
ssl_key_file = '$certs/server.key'
max_connections = 20
shared_buffers = 16MB
CONF
        fixture_abandon "$root" "$log" "the PostgreSQL TLS server did not start"
    fi
    local port=$postgres_port

    local password
    password=$(fixture_random_secret "pgtls-")
    if ! as_server_user "$pg_bin/psql" -X -q -h "$root" -p "$port" -U postgres -d postgres \
        -v ON_ERROR_STOP=1 -v pw="$password" >"$root/setup.log" 2>&1 <<'SQL'; then
CREATE ROLE cor_user LOGIN PASSWORD :'pw';
CREATE DATABASE cor_test OWNER cor_user;
SQL
        (cd "$root" && as_server_user "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >&2) || true
        fixture_abandon "$root" "$root/setup.log" "creating the test role and database failed"
    fi

    local version
    version=$(postgres_version "$root" "$port")
    chmod 644 "$log"

    fixture_write_facts "$facts" \
        "host=127.0.0.1" \
        "port=$port" \
        "database=cor_test" \
        "user=cor_user" \
        "password=$password" \
        "ca_file=$certs/ca.pem" \
        "wrong_ca_file=$certs/wrong-ca.pem" \
        "statement_log=$log" \
        "server_version=$version" \
        "data_dir=$data" \
        "root_dir=$root"
    fixture_note "PostgreSQL $version with TLS only on 127.0.0.1:$port, CA $certs/ca.pem"
}

case "$action" in
start) start_server ;;
stop) stop_server ;;
*) fixture_fail "unknown action $action" ;;
esac
