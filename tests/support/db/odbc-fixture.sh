#!/usr/bin/env bash
# Writes (start) or removes (stop) the test-owned ODBC driver list, so that tests never depend on
# the machine's /etc/odbcinst.ini.
# Usage: odbc-fixture.sh start|stop <state folder> [<requests file>]
# The state folder becomes ODBCSYSINI: odbcinst.ini registers the installed drivers under the names
# tests choose, odbc.ini holds one SQLite data source, odbc-user.ini is an empty user list.
# A requests file adds lines "<driver name>=<kind>" with kind one of postgres, postgres-ansi,
# mariadb, sqlite, freetds, missing ("missing" names a library file that does not exist); a kind
# written "<kind>:<version>" registers that DriverVersion in place of the packaged one (a missing
# driver has none otherwise).
# Facts go to <state folder>/odbc.facts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/fixture-common.sh"

action=${1:-}
state=${2:-}
requests=${3:-}
[ -n "$action" ] && [ -n "$state" ] || fixture_fail "usage: $0 start|stop <state folder> [<requests file>]"
mkdir -p "$state"
facts="$state/odbc.facts"

# kind, Debian package, library file name
library_table=(
    "postgres odbc-postgresql psqlodbcw.so"
    "postgres-ansi odbc-postgresql psqlodbca.so"
    "mariadb odbc-mariadb libmaodbc.so"
    "sqlite libsqliteodbc libsqlite3odbc.so"
    "freetds tdsodbc libtdsodbc.so"
)

# The names registered for every run; tests and connectors' matchers may ask for more.
default_drivers=(
    "PostgreSQL Unicode=postgres"
    "PostgreSQL ANSI=postgres-ansi"
    "MariaDB ODBC 3.1 Driver=mariadb"
    "SQLite3 ODBC Driver=sqlite"
    "FreeTDS=freetds"
    "CorTest Missing Library=missing"
)

library_of_kind()
{
    local kind=$1 entry k package file path
    for entry in "${library_table[@]}"; do
        read -r k package file <<<"$entry"
        [ "$k" = "$kind" ] || continue
        path=$(dpkg -L "$package" 2>/dev/null | grep -m1 "/$file\$" || true)
        if [ -z "$path" ]; then
            path="/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/odbc/$file"
        fi
        [ -f "$path" ] || fixture_fail "ODBC driver library $file of package $package not found (run scripts/setup)"
        printf '%s' "$path"
        return 0
    done
    [ "$kind" = missing ] && { printf '%s' "$state/no-such-driver/libcortest-missing.so"; return 0; }
    fixture_fail "unknown driver kind '$kind'"
}

# The packaged version of a kind's driver ("1:13.02.0000-2+b1" gives "13.02.0000"); the
# registration carries it as DriverVersion, as installers elsewhere record a driver's version.
version_of_kind()
{
    local kind=$1 entry k package file version
    for entry in "${library_table[@]}"; do
        read -r k package file <<<"$entry"
        [ "$k" = "$kind" ] || continue
        version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
        version=${version#*:}
        version=${version%%-*}
        version=${version%%+*}
        printf '%s' "$version"
        return 0
    done
}

stop_list()
{
    rm -f "$state/odbcinst.ini" "$state/odbc.ini" "$state/odbc-user.ini" "$state/dsn.sqlite" "$facts"
}

start_list()
{
    stop_list
    local entries=("${default_drivers[@]}")
    if [ -n "$requests" ] && [ -f "$requests" ]; then
        local line
        while IFS= read -r line || [ -n "$line" ]; do
            [ -n "$line" ] && entries+=("$line")
        done <"$requests"
    fi

    local ini="$state/odbcinst.ini.tmp.$$" seen="|" fact_lines=() entry name kind library version given_version
    : >"$ini"
    for entry in "${entries[@]}"; do
        name=${entry%=*}
        kind=${entry##*=}
        given_version=
        case "$kind" in *:*)
            given_version=${kind#*:}
            kind=${kind%%:*}
            ;;
        esac
        case "$given_version" in *[!0-9.]*) fixture_fail "bad driver version in '$entry'" ;; esac
        case "$name" in
        "" | *[][]* | *$'\n'*) fixture_fail "bad driver name in '$entry'" ;;
        esac
        # A name asked for twice is registered once; its first kind stands.
        case "$seen" in *"|$name|"*) continue ;; esac
        seen="$seen$name|"
        library=$(library_of_kind "$kind")
        {
            printf '[%s]\n' "$name"
            printf 'Description=%s (test driver list)\n' "$kind"
            printf 'Driver=%s\n' "$library"
            version=${given_version:-$(version_of_kind "$kind")}
            [ -n "$version" ] && printf 'DriverVersion=%s\n' "$version"
            [ "$kind" = mariadb ] && printf 'Threading=0\n'
            # Drivers stay loaded until the process ends, so that the sanitizers can name what they
            # allocated (an unloaded library has no symbols left).
            printf 'DontDLClose=1\n'
            printf 'UsageCount=1\n\n'
        } >>"$ini"
    done
    mv -f "$ini" "$state/odbcinst.ini"

    local dsn=CorTestSQLite
    cat >"$state/odbc.ini" <<INI
[$dsn]
Description=SQLite data source of the test driver list
Driver=SQLite3 ODBC Driver
Database=$state/dsn.sqlite
INI
    : >"$state/odbc-user.ini"

    for entry in "${library_table[@]}"; do
        read -r kind _ _ <<<"$entry"
        fact_lines+=("library.$kind=$(library_of_kind "$kind")")
    done
    fixture_write_facts "$facts" \
        "sysini_dir=$state" \
        "odbcinst_ini=$state/odbcinst.ini" \
        "postgres_driver=PostgreSQL Unicode" \
        "postgres_ansi_driver=PostgreSQL ANSI" \
        "mariadb_driver=MariaDB ODBC 3.1 Driver" \
        "sqlite_driver=SQLite3 ODBC Driver" \
        "freetds_driver=FreeTDS" \
        "missing_library_driver=CorTest Missing Library" \
        "sqlite_dsn=$dsn" \
        "sqlite_dsn_file=$state/dsn.sqlite" \
        "${fact_lines[@]}"
    fixture_note "ODBC driver list in $state/odbcinst.ini"
}

case "$action" in
start) start_list ;;
stop) stop_list ;;
*) fixture_fail "unknown action $action" ;;
esac
