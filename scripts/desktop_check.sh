#!/usr/bin/env bash
# Checks what makes the player a desktop citizen, from the build tree's share/ folder:
#   scripts/desktop_check.sh BUILD_DIR entry      the desktop entry and the AppStream file validate
#   scripts/desktop_check.sh BUILD_DIR help       --help and --version answer without a display,
#                                                 and the manual page is clean roff that names
#                                                 every option and variable --help lists
#   scripts/desktop_check.sh BUILD_DIR mime       in private XDG folders (as after an install for
#                                                 one user) the entry is the default for MPEG
#                                                 video and the player's own types are recognised
set -euo pipefail

build=${1:?usage: desktop_check.sh BUILD_DIR entry|help|mime}
what=${2:?usage: desktop_check.sh BUILD_DIR entry|help|mime}
build=$(cd "$build" && pwd)
share=$build/share
id=org.tuvo.TuvoDVD
fail() { echo "desktop_check: $*" >&2; exit 1; }
needs() {
    local tool
    for tool in "$@"; do command -v "$tool" >/dev/null || fail "$tool is missing"; done
}

case $what in
entry)
    needs desktop-file-validate appstreamcli
    desktop-file-validate "$share/applications/$id.desktop"
    appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"
    ;;
help)
    needs groff lexgrog
    program=$build/bin/Tuvo_DVD
    page=$build/data/desktop/Tuvo_DVD.1
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$program" --help) ||
        fail "--help failed"
    [[ $(env -u DISPLAY -u WAYLAND_DISPLAY "$program" -h) == "$help" ]] || fail "-h differs from --help"
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "--version failed"
    [[ $version =~ ^Tuvo_DVD\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"
    grep -q "^Usage: Tuvo_DVD " <<<"$help" || fail "--help has no usage line: $help"
    # groff prints every problem it finds; a clean page gives no output at all.
    warnings=$(groff -z -w all -man "$page" 2>&1)
    [[ -z $warnings ]] || fail "the manual page has roff problems: $warnings"
    lexgrog "$page" >/dev/null || fail "the manual page has no NAME line man-db can read"
    text=$(MANWIDTH=200 MAN_KEEP_FORMATTING= man -l "$page" 2>/dev/null | col -b)
    grep -q "${version#Tuvo_DVD }" <<<"$text" || fail "the manual page is not of version $version"
    # Every option (-h, --help, ...) and every variable (TUVO_...) --help names.
    names=$(grep -oE '(^|[ ,])(--?[a-z][a-z-]*|TUVO_[A-Z_]+)' <<<"$help" | tr -d ' ,' | sort -u)
    [[ -n $names ]] || fail "--help names no option"
    for name in $names; do
        grep -qwF -- "$name" <<<"$text" || fail "the manual page does not mention $name"
    done
    ;;
mime)
    needs update-desktop-database update-mime-database xdg-mime gio
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_DATA_DIRS=$work/system
    unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
    mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/mime/packages" "$XDG_CONFIG_HOME" \
        "$XDG_DATA_DIRS/mime/packages"
    cp "$share/applications/$id.desktop" "$XDG_DATA_HOME/applications/"
    cp "$share/mime/packages/$id.xml" "$XDG_DATA_HOME/mime/packages/"
    # The system's own types (text/plain, video/mpeg) the player's types build on.
    cp /usr/share/mime/packages/freedesktop.org.xml "$XDG_DATA_DIRS/mime/packages/"
    update-mime-database "$XDG_DATA_DIRS/mime"
    update-mime-database "$XDG_DATA_HOME/mime"
    update-desktop-database "$XDG_DATA_HOME/applications"
    for type in video/mpeg audio/ac3 application/x-tuvo-movie-descriptor application/x-tuvo-playlist; do
        default=$(xdg-mime query default "$type")
        [[ $default == "$id.desktop" ]] || fail "the default for $type is '$default'"
    done
    # By name, and a descriptor without its extension by its first line.
    mkdir "$work/files"
    cp "$share/Tuvo_DVD/demo/Demo.mvd" "$work/files/Demo.mvd"
    cp "$share/Tuvo_DVD/demo/Demo.mvd" "$work/files/DEMO"
    printf 'one.mp3\ntwo.mp3\n' >"$work/files/list.tpl"
    while read -r file type; do
        found=$(gio info -a standard::content-type "$work/files/$file" |
            awk '/standard::content-type:/ {print $2}')
        [[ $found == "$type" ]] || fail "$file is seen as '$found', not $type"
    done <<EOT
Demo.mvd application/x-tuvo-movie-descriptor
DEMO application/x-tuvo-movie-descriptor
list.tpl application/x-tuvo-playlist
EOT
    ;;
*)
    fail "unknown check $what"
    ;;
esac
echo "desktop_check: $what passed"
