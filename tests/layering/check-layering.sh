#!/usr/bin/env bash
# Fails when an include points against the direction of the layers:
# platform <- sync <- tray, platform <- dataserver <- connectors, and no Qt Widgets below the tray.
set -u
root=${1:?source root}
cd "$root" || exit 2
status=0

check() {
    local folders=$1 pattern=$2 reason=$3
    local existing=()
    for folder in $folders; do
        [ -d "$folder" ] && existing+=("$folder")
    done
    [ ${#existing[@]} -eq 0 ] && return
    local hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "${existing[@]}")
    if [ -n "$hits" ]; then
        echo "$reason:"
        echo "$hits"
        status=1
    fi
}

check "platform" "sync/|tray/|dataserver/|connectors/|tools/" "platform/ includes a layer above it"
check "sync dataserver connectors" "tray/" "the engine includes the tray"
check "dataserver connectors" "sync/" "the data server or a connector includes the sync engine"
check "dataserver" "connectors/" "the data server includes a connector"
check "platform sync dataserver connectors" "QtWidgets|QWidget|QApplication|QDialog|QMainWindow|QSystemTrayIcon|QMessageBox|QMenu" "Qt Widgets below the tray"

exit $status
