#!/usr/bin/env bash
# Runs the layering check over small trees, each with one include, and fails when the check does not
# answer as the case says: the widget stand-ins may include Qt Widgets and be included by the tray,
# nothing else below the tray may include either.
set -u
checker=${1:?check-layering.sh}
status=0

run_case() {
    local expected=$1 file=$2 include=$3 reason=$4
    local root
    root=$(mktemp -d)
    mkdir -p "$root/$(dirname "$file")"
    printf '#include %s\n' "$include" >"$root/$file"
    local output result=pass
    output=$(bash "$checker" "$root" 2>&1) || result=fail
    rm -rf -- "$root"
    if [ "$result" != "$expected" ]; then
        echo "FAILED: $file including $include should $expected ($reason); the check said:"
        echo "$output"
        status=1
        return
    fi
    if [ "$expected" = fail ] && ! grep -q "$reason" <<<"$output"; then
        echo "FAILED: $file including $include failed for another reason than \"$reason\":"
        echo "$output"
        status=1
    fi
}

run_case pass platform/corwidgets/TIcon.cpp "<QWidget>" "the widget stand-ins link Qt Widgets"
run_case pass platform/cordesktopui/TMessageBox.cpp '"platform/corwidgets/TIcon.h"' "cordesktopui sits above corwidgets"
run_case pass platform/corui/Balloon.cpp '"platform/cordesktopui/CorvaneDialog.h"' "corui sits above cordesktopui"
run_case pass tray/TrayIconMenu.cpp '"platform/cordesktopui/TMessageBox.h"' "the tray links them"
run_case fail platform/corcore/Thing.cpp "<QWidget>" "Qt Widgets below the tray"
run_case fail platform/os/Thing.cpp "<QMessageBox>" "Qt Widgets below the tray"
run_case fail sync/engine/Thing.cpp "<QSystemTrayIcon>" "Qt Widgets below the tray"
run_case fail connectors/odbc/Thing.cpp "<QtWidgets/QDialog>" "Qt Widgets below the tray"
run_case fail platform/cordata/Thing.cpp '"platform/corwidgets/TIcon.h"' "a widget stand-in included below the tray"
run_case fail sync/core/Thing.cpp '"platform/cordesktopui/TMessageBox.h"' "a widget stand-in included below the tray"
run_case fail dataserver/server/Thing.cpp '"platform/corui/Balloon.h"' "a widget stand-in included below the tray"
run_case fail platform/corwidgets/Thing.cpp '"platform/cordesktopui/TMessageBox.h"' "platform/corwidgets includes a library it does not link"
exit $status
