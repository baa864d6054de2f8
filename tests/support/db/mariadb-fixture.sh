#!/usr/bin/env bash
# Starts (start) or stops (stop) the MariaDB 10.11 server that the real-database tests share.
# Usage: mariadb-fixture.sh start|stop <state folder>
# The server runs from a fresh temporary folder on 127.0.0.1 and a free port, as the mysql user
# when this runs as root, with the general log written to the mysql.general_log table. It speaks
# TLS too, with a CA made here for every start (and a wrong CA of the same name), and has a user
# that must use TLS.
# Connection facts go to <state folder>/mariadb.facts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/fixture-common.sh"

action=${1:-}
state=${2:-}
[ -n "$action" ] && [ -n "$state" ] || fixture_fail "usage: $0 start|stop <state folder>"
mkdir -p "$state"
facts="$state/mariadb.facts"

server=$(command -v mariadbd || true)
[ -n "$server" ] || server=/usr/sbin/mariadbd
[ -x "$server" ] || fixture_fail "MariaDB is not installed (mariadbd missing; run scripts/setup)"
for tool in mariadb-install-db mariadb mariadb-admin; do
    command -v "$tool" >/dev/null || fixture_fail "MariaDB tool $tool missing (run scripts/setup)"
done

# mariadbd refuses root unless told; as root it drops to mysql, which must own the folder.
server_user=()
if [ "$(id -u)" -eq 0 ]; then
    server_user=(--user=mysql)
fi

admin()
{
    local socket=$1
    shift
    mariadb-admin --no-defaults --protocol=socket --socket="$socket" -uroot "$@"
}

stop_server()
{
    local root pid socket
    root=$(fixture_read_fact "$facts" root_dir)
    socket=$(fixture_read_fact "$facts" socket)
    pid=""
    [ -n "$root" ] && [ -f "$root/mariadbd.pid" ] && pid=$(cat "$root/mariadbd.pid")
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        admin "$socket" --connect-timeout=10 shutdown >&2 || kill "$pid" 2>/dev/null || true
        if ! fixture_wait_gone 60 "$pid"; then
            fixture_note "mariadbd $pid did not stop; killing it"
            kill -9 "$pid" 2>/dev/null || true
            fixture_wait_gone 10 "$pid" || true
        fi
    fi
    fixture_remove_root "$root"
    rm -f "$facts"
}

start_server()
{
    # A server left behind by an aborted run would hold its folder and port.
    stop_server

    local root
    root=$(mktemp -d /tmp/cor-maria.XXXXXX)
    chmod 755 "$root"
    mkdir -p "$root/data" "$root/tmp"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R mysql: "$root"
    fi
    cd "$root"
    local socket="$root/mariadbd.sock"
    # TLS beside plain connections; the TLS user must use it.
    local certs="$root/certs"
    mkdir "$certs"
    if ! fixture_make_tls_certs "$certs" MariaDB; then
        fixture_abandon "$root" "$certs/openssl.log" "making the certificates failed"
    fi
    if [ "$(id -u)" -eq 0 ]; then
        chown -R mysql: "$certs"
    fi

    if ! mariadb-install-db --no-defaults --datadir="$root/data" --auth-root-authentication-method=normal \
        --skip-test-db --skip-name-resolve "${server_user[@]}" >"$root/install.log" 2>&1; then
        fixture_abandon "$root" "$root/install.log" "mariadb-install-db failed"
    fi

    local port="" attempt pid="" started=""
    for attempt in 1 2 3 4 5; do
        port=$(fixture_free_port)
        # Detached from the caller's pipes: ctest waits for every holder of the setup's output.
        setsid "$server" --no-defaults "${server_user[@]}" --datadir="$root/data" --tmpdir="$root/tmp" \
            --socket="$socket" --port="$port" --bind-address=127.0.0.1 --pid-file="$root/mariadbd.pid" \
            --log-error="$root/error.log" --general-log=1 --log-output=TABLE --skip-name-resolve \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
            --ssl-ca="$certs/ca.pem" --ssl-cert="$certs/server.pem" --ssl-key="$certs/server.key" \
            --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=0 --max-connections=200 \
            </dev/null >"$root/stdout.log" 2>&1 &
        pid=$!
        if fixture_wait_for 90 "$pid" admin "$socket" --connect-timeout=2 ping; then
            started=yes
            break
        fi
        kill -9 "$pid" 2>/dev/null || true
        fixture_note "start on port $port failed (attempt $attempt)"
    done
    [ -n "$started" ] || fixture_abandon "$root" "$root/error.log" "the MariaDB server did not start"

    local password reader_password tls_password
    password=$(fixture_random_secret "ma-")
    reader_password=$(fixture_random_secret "mar-")
    tls_password=$(fixture_random_secret "mat-")
    if ! mariadb --no-defaults --protocol=socket --socket="$socket" -uroot >"$root/setup.log" 2>&1 <<SQL; then
CREATE DATABASE cor_test CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'cor_user'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'cor_user'@'%';
CREATE USER 'cor_reader'@'%' IDENTIFIED BY '$reader_password';
GRANT SELECT ON cor_test.* TO 'cor_reader'@'%';
CREATE USER 'cor_tls'@'%' IDENTIFIED BY '$tls_password' REQUIRE SSL;
GRANT SELECT ON cor_test.* TO 'cor_tls'@'%';
FLUSH PRIVILEGES;
SQL
        kill -9 "$pid" 2>/dev/null || true
        fixture_abandon "$root" "$root/setup.log" "creating the test users and database failed"
    fi

    local version
    version=$(mariadb --no-defaults --protocol=socket --socket="$socket" -uroot -N -B -e 'SELECT VERSION()')

    fixture_write_facts "$facts" \
        "host=127.0.0.1" \
        "port=$port" \
        "database=cor_test" \
        "admin_user=root" \
        "socket=$socket" \
        "user=cor_user" \
        "password=$password" \
        "reader_user=cor_reader" \
        "reader_password=$reader_password" \
        "tls_user=cor_tls" \
        "tls_password=$tls_password" \
        "ca_file=$certs/ca.pem" \
        "wrong_ca_file=$certs/wrong-ca.pem" \
        "general_log_table=mysql.general_log" \
        "server_version=$version" \
        "pid=$pid" \
        "root_dir=$root"
    fixture_note "MariaDB $version on 127.0.0.1:$port"
}

case "$action" in
start) start_server ;;
stop) stop_server ;;
*) fixture_fail "unknown action $action" ;;
esac
