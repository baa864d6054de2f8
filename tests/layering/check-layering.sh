#!/usr/bin/env bash
# Fails when an include points against the direction of the layers:
# platform <- sync <- tray, platform <- dataserver <- connectors, no Qt Widgets below the tray (the
# platform's widget stand-ins corwidgets, cordesktopui and corui aside, which only the tray links), and
# inside platform/, sync/ and dataserver/ each library includes only the libraries it links (its
# own folder and those below it).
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
check "sync tray dataserver" "tools/" "the engine, the tray or the data server includes a tool"
check "sync dataserver connectors" "tray/" "the engine includes the tray"
check "dataserver connectors" "sync/" "the data server or a connector includes the sync engine"
check "dataserver" "connectors/" "the data server includes a connector"
check "$(ls -d sync/*/ | grep -vx 'sync/dataserver/' | tr '\n' ' ')" "dataserver/" "the engine reaches the data server other than through sync/dataserver"
# The platform's widget stand-ins link Qt Widgets, and only the tray links them.
widget_standins="corwidgets cordesktopui corui"
platform_without_widgets=""
for folder in platform/*/; do
    folder=${folder%/}
    case " $widget_standins " in *" ${folder#platform/} "*) continue ;; esac
    platform_without_widgets+=" $folder"
done
check "$platform_without_widgets sync dataserver connectors" "QtWidgets|QWidget|QApplication|QDialog|QMainWindow|QSystemTrayIcon|QMessageBox|QMenu|QAction|QStyle>|QStyleOption|QStyleFactory|QProxyStyle|QWebView|QWebPage|QWebFrame|QWebElement|QtWebKit" "Qt Widgets below the tray"
check "$platform_without_widgets sync dataserver connectors" "platform/(corwidgets|cordesktopui|corui)/" "a widget stand-in included below the tray"
# The tray's own names and messages are shared with the service, which has no windows.
check "tray/core" "QtWidgets|QWidget|QApplication|QDialog|QSystemTrayIcon|QMessageBox|QMenu|QAction|QStyle|platform/(corwidgets|cordesktopui|corui)/|tray/shell/" "Qt Widgets or the shell in the tray's shared library"
# The sync service has no windows: Qt Core and Network only, and none of the tray's window libraries.
check "tray/service" "QtWidgets|QtGui|QWidget|QApplication|QGuiApplication|QDialog|QSystemTrayIcon|QMessageBox|QMenu|QAction|QStyle|QPixmap|QImage|QIcon|platform/(corwidgets|cordesktopui|corui)/" "Qt Gui or Widgets in the sync service"
# The service pipes' library is the service's too: Qt Core and Network only.
check "tray/ipc" "QtWidgets|QtGui|QWidget|QApplication|QGuiApplication|QDialog|QSystemTrayIcon|QMessageBox|QMenu|QAction|QStyle|QPixmap|QImage|QIcon|platform/(corwidgets|cordesktopui|corui)/" "Qt Gui or Widgets in the service pipes' library"

# One library's folder and the folders it may include inside its layer: the libraries it links,
# directly or through them.
check_inside() {
    local layer=$1 folder=$2 allowed=$3 skipped=${4:-}
    [ -d "$layer/$folder" ] || return
    local hits
    hits=$(grep -rnoE --include='*.h' --include='*.cpp' ${skipped:+--exclude-dir=$skipped} "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$layer/[a-z]+/" \
        "$layer/$folder" | while IFS= read -r hit; do
        local included=${hit##*\"$layer/}
        included=${included%/}
        [ "$included" = "$folder" ] && continue
        case " $allowed " in *" $included "*) continue ;; esac
        echo "$hit"
    done)
    if [ -n "$hits" ]; then
        echo "$layer/$folder includes a library it does not link:"
        echo "$hits"
        status=1
    fi
}

# corsys < corcore < cordatamodel < corquery < cordata < cormixins; os above corsys beside corcore,
# and below cormixins (the COM definitions its OLE DB layer speaks);
# qtservice (the service kit) above os;
# cormetrics and cororblang above corcore; corworkgroup (the server connection) above cordata and os
# (its saved sign-ins are credentials of the user's store);
# cordoc (documents and the extract action) above corworkgroup; corui (the browser page, the one
# library with Qt WebKit) above corworkgroup.
check_inside platform corsys ""
check_inside platform corcore "corsys"
check_inside platform os "corsys"
check_inside platform qtservice "os corsys"
check_inside platform cordatamodel "corcore corsys"
check_inside platform corquery "cordatamodel corcore corsys"
check_inside platform cordata "cordatamodel corquery corcore corsys"
check_inside platform cormixins "os cordata cordatamodel corquery corcore corsys"
for folder in cormetrics cororblang; do
    check_inside platform $folder "corcore corsys"
done
check_inside platform corworkgroup "os cordata cordatamodel corquery corcore corsys"
check_inside platform cordoc "corworkgroup os cordata cordatamodel corquery corcore corsys"
# The widget stand-ins: corwidgets above corcore, cordesktopui above it, corui (the browser page,
# the one library with Qt WebKit) above both and the server connection.
check_inside platform corwidgets "corcore corsys"
check_inside platform cordesktopui "corwidgets corcore corsys"
check_inside platform corui "cordesktopui corwidgets corworkgroup os cordata cordatamodel corquery corcore corsys"

# As sync/*/CMakeLists.txt link them.
check_inside sync core ""
check_inside sync hosted "core"
check_inside sync config "hosted core"
check_inside sync hub "core"
check_inside sync startup "hub core"
check_inside sync notify "startup hub core"
check_inside sync definitions "config hub hosted core"
check_inside sync records "definitions config hub hosted core"
check_inside sync http "records definitions config startup hub hosted core"
check_inside sync storage "records definitions config hub hosted core"
check_inside sync connection "storage records definitions config hub hosted core"
check_inside sync signin "connection notify storage startup records definitions config hub hosted core"
check_inside sync remote "signin connection http notify storage startup records definitions config hub hosted core"
check_inside sync service "core"
check_inside sync registration "remote signin connection http notify storage startup records definitions config hub hosted core"
check_inside sync livequery "signin connection http notify storage startup records definitions config hub hosted core"
check_inside sync dataserver "livequery signin connection http notify storage startup records definitions config hub hosted core"
check_inside sync monitors "livequery remote signin connection http notify storage startup records definitions config hub hosted core"
check_inside sync refresh "remote signin connection http notify storage startup records definitions config hub hosted core"
check_inside sync install "service notify config startup hub hosted core"
check_inside sync engine "install service refresh monitors livequery registration remote signin connection http notify storage startup records definitions config hub hosted core"

# The data server's session side links the layered side, never the reverse.
check_inside dataserver layered ""
check_inside dataserver server "layered"

# The tray: ipc (the local sockets, Qt Core and Network only) < core (shared with the service) <
# dialogs (the windows' frame) < signin < dialogs/connection (the connection dialogs, which show the
# sign-in's error texts) < shell; service (the sync service program's work) above core and ipc only.
check_inside tray ipc ""
check_inside tray core "ipc"
check_inside tray dialogs "core ipc" connection
check_inside tray signin "dialogs core ipc"
check_inside tray dialogs/connection "signin dialogs core ipc"
check_inside tray shell "signin dialogs core ipc"
check_inside tray service "core ipc"

exit $status
