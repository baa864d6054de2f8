# Shared helpers of the PostgreSQL fixture scripts (sourced after fixture-common.sh, not run).

pg_bin=/usr/lib/postgresql/15/bin
[ -x "$pg_bin/pg_ctl" ] || fixture_fail "PostgreSQL 15 is not installed ($pg_bin/pg_ctl missing; run scripts/setup)"

# The server refuses to run as root: as root, every server command runs as postgres.
as_server_user()
{
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# Stops the server a facts file names, removes its folder and the facts.
postgres_stop()
{
    local facts=$1 root data
    root=$(fixture_read_fact "$facts" root_dir)
    data=$(fixture_read_fact "$facts" data_dir)
    if [ -n "$data" ] && [ -f "$data/postmaster.pid" ]; then
        local pid
        pid=$(head -n1 "$data/postmaster.pid")
        (cd "$root" && as_server_user "$pg_bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >&2) ||
            { fixture_note "pg_ctl stop failed; killing $pid"; kill -9 "$pid" 2>/dev/null || true; }
        fixture_wait_gone 30 "$pid" || fixture_note "server $pid did not end"
    fi
    fixture_remove_root "$root"
    rm -f "$facts"
}

# Starts the cluster in <root>/data on a free loopback port, its sockets in <root>, every statement
# logged to <log>; the settings on standard input come after the shared ones. Sets postgres_port.
postgres_start()
{
    local root=$1 log=$2 extra attempt
    extra=$(cat)
    postgres_port=""
    for attempt in 1 2 3 4 5; do
        local port
        port=$(fixture_free_port)
        as_server_user tee "$root/data/postgresql.auto.conf" >/dev/null <<CONF
port = $port
listen_addresses = '127.0.0.1'
unix_socket_directories = '$root'
log_statement = 'all'
log_connections = on
log_line_prefix = '%m [%p] %q%u@%d '
log_min_messages = warning
fsync = off
synchronous_commit = off
full_page_writes = off
$extra
CONF
        if (umask 022 && as_server_user "$pg_bin/pg_ctl" -D "$root/data" -l "$log" -w -t 60 start >&2); then
            postgres_port=$port
            return 0
        fi
        fixture_note "start on port $port failed (attempt $attempt)"
    done
    return 1
}

# The version a running server reports, asked over its socket in <root>.
postgres_version()
{
    as_server_user "$pg_bin/psql" -X -A -t -h "$1" -p "$2" -U postgres -d postgres -c 'SHOW server_version'
}
