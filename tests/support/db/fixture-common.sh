# Shared helpers of the database fixture scripts (sourced, not run).

fixture_fail()
{
    echo "FIXTURE FAILED: $*" >&2
    exit 1
}

fixture_note()
{
    echo "fixture: $*" >&2
}

# A loopback port that nothing listens on right now. The server may still lose a race for it, so
# callers retry the start with a new port.
fixture_free_port()
{
    local attempt port
    for attempt in $(seq 1 50); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    fixture_fail "no free loopback port found"
}

# Writes key=value lines from the arguments to the facts file in one rename, so that a reader never
# sees half a file.
fixture_write_facts()
{
    local file=$1
    shift
    local temp="$file.tmp.$$"
    : >"$temp"
    local pair
    for pair in "$@"; do
        printf '%s\n' "$pair" >>"$temp"
    done
    chmod 600 "$temp"
    mv -f "$temp" "$file"
}

# The value of a key in a facts file; empty when the file or the key is missing.
fixture_read_fact()
{
    local file=$1 key=$2
    [ -f "$file" ] || return 0
    local line
    while IFS= read -r line; do
        if [ "${line%%=*}" = "$key" ]; then
            printf '%s' "${line#*=}"
            return 0
        fi
    done <"$file"
}

# A password for one fixture run, so that a test can grep logs for it without false hits.
fixture_random_secret()
{
    printf '%s%s' "$1" "$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
}

# Waits up to the given seconds for a command to succeed, polling; fails when a watched pid dies.
fixture_wait_for()
{
    local seconds=$1 pid=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    while [ $SECONDS -lt $deadline ]; do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.2
    done
    return 1
}

# Waits up to the given seconds for a pid to end.
fixture_wait_gone()
{
    local seconds=$1 pid=$2
    local deadline=$((SECONDS + seconds))
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.2
    done
    return 1
}

# Removes a fixture's temporary folder, but only one this script family made.
fixture_remove_root()
{
    local root=$1
    case "$root" in
    /tmp/cor-pg.* | /tmp/cor-maria.*) rm -rf -- "$root" ;;
    "") ;;
    *) fixture_note "not removing unexpected folder $root" ;;
    esac
}

# Gives up a start: shows the end of the log that tells why, removes the fixture's folder, fails.
fixture_abandon()
{
    local root=$1 log=$2 message=$3
    [ -f "$log" ] && tail -n 50 "$log" >&2
    fixture_remove_root "$root"
    fixture_fail "$message"
}

# A CA (ca.pem), a second CA of the same name but another key (wrong-ca.pem, the one a certificate
# check must refuse) and a server certificate the CA signed for the loopback address and localhost
# (server.pem, server.key), new in the folder; the CAs' keys are removed once they signed. Fails
# (status 1) with openssl's messages in <folder>/openssl.log.
fixture_make_tls_certs()
{
    local folder=$1 label=$2
    command -v openssl >/dev/null || { echo "openssl is not installed" >"$folder/openssl.log"; return 1; }
    local name
    for name in ca wrong-ca; do
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "/CN=CorTest $label CA" -keyout "$folder/$name.key" -out "$folder/$name.pem" \
            -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
            2>>"$folder/openssl.log" || return 1
    done
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$folder/server.key" -out "$folder/server.csr" 2>>"$folder/openssl.log" || return 1
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$folder/server.ext"
    openssl x509 -req -in "$folder/server.csr" -CA "$folder/ca.pem" -CAkey "$folder/ca.key" -set_serial 1 \
        -days 2 -extfile "$folder/server.ext" -out "$folder/server.pem" 2>>"$folder/openssl.log" || return 1
    # Nothing signs with the CAs' keys after this.
    rm -f "$folder/ca.key" "$folder/wrong-ca.key" "$folder/server.csr"
    chmod 644 "$folder/ca.pem" "$folder/wrong-ca.pem" "$folder/server.pem"
    chmod 600 "$folder/server.key"
}
