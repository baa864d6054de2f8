#!/usr/bin/env bash
# Starts (start) or stops (stop) an X display that the widget tests share.
# Usage: display-fixture.sh start|stop <state folder> <name> [tray]
# The display is a fresh Xvfb on a display number the server picks itself (-displayfd), so runs
# beside each other never collide, reachable only with its own cookie. With "tray" the freedesktop
# tray host trayer runs on it as a panel along the bottom edge, the one host Qt's XEmbed tray icon
# and xdotool clicks were checked with. Facts go to <state folder>/<name>.facts: display, xauthority,
# screen size and the process ids.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../db/fixture-common.sh"

action=${1:-}
state=${2:-}
name=${3:-}
tray=${4:-}
[ -n "$action" ] && [ -n "$state" ] && [ -n "$name" ] || fixture_fail "usage: $0 start|stop <state folder> <name> [tray]"
mkdir -p "$state"
facts="$state/$name.facts"
screen_width=1280
screen_height=800

stop_display()
{
    local pid
    for pid in "$(fixture_read_fact "$facts" tray_pid)" "$(fixture_read_fact "$facts" server_pid)"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        fixture_wait_gone 10 "$pid" || { fixture_note "killing $pid"; kill -9 "$pid" 2>/dev/null || true; }
    done
    rm -f "$facts" "$state/$name.xauth" "$state/$name.server-xauth" "$state/$name.displayfd"
}

# The tray host owns the selection _NET_SYSTEM_TRAY_S0 once it can embed icons; its panel window is
# mapped by then.
tray_ready()
{
    DISPLAY=$1 XAUTHORITY=$2 xdotool search --onlyvisible --class trayer >/dev/null
}

start_display()
{
    # A display left behind by an aborted run would keep its processes.
    stop_display

    for tool in Xvfb xauth xdotool; do
        command -v "$tool" >/dev/null || fixture_fail "$tool is not installed (run scripts/setup)"
    done
    if [ "$tray" = tray ]; then
        command -v trayer >/dev/null || fixture_fail "trayer is not installed (run scripts/setup)"
    fi

    local cookie server_auth="$state/$name.server-xauth" client_auth="$state/$name.xauth"
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    (umask 077 && : >"$server_auth" && : >"$client_auth")
    # The server accepts any entry of its file whatever its display number.
    xauth -q -f "$server_auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

    local displayfd="$state/$name.displayfd"
    : >"$displayfd"
    # Its own session, and no descriptor of ctest's: the server outlives this script, and ctest
    # would wait for an inherited pipe to close.
    setsid Xvfb -displayfd 3 -auth "$server_auth" -nolisten tcp -noreset \
        -screen 0 "${screen_width}x${screen_height}x24" \
        3>"$displayfd" </dev/null >"$state/$name.server.log" 2>&1 &
    local server_pid=$!
    if ! fixture_wait_for 30 "$server_pid" grep -q '[0-9]' "$displayfd"; then
        tail -n 20 "$state/$name.server.log" >&2
        kill "$server_pid" 2>/dev/null || true
        fixture_fail "Xvfb did not start"
    fi
    local number
    number=$(tr -dc '0-9' <"$displayfd")
    local display=":$number"
    xauth -q -f "$client_auth" add "$display" MIT-MAGIC-COOKIE-1 "$cookie"

    local tray_pid=""
    if [ "$tray" = tray ]; then
        DISPLAY=$display XAUTHORITY=$client_auth setsid trayer --edge bottom --align right \
            --widthtype request --height 32 --SetDockType true --SetPartialStrut true \
            --transparent false --tint 0xd0d0d0 --expand true \
            </dev/null >"$state/$name.tray.log" 2>&1 &
        tray_pid=$!
        if ! fixture_wait_for 30 "$tray_pid" tray_ready "$display" "$client_auth"; then
            tail -n 20 "$state/$name.tray.log" >&2
            kill "$tray_pid" "$server_pid" 2>/dev/null || true
            fixture_fail "trayer did not start on $display"
        fi
    fi

    fixture_write_facts "$facts" \
        "display=$display" \
        "xauthority=$client_auth" \
        "screen_width=$screen_width" \
        "screen_height=$screen_height" \
        "server_pid=$server_pid" \
        "tray_pid=$tray_pid"
    fixture_note "display $display ready${tray:+ with trayer}"
}

case "$action" in
start) start_display ;;
stop) stop_display ;;
*) fixture_fail "unknown action $action" ;;
esac
