#!/usr/bin/env bash
# Checks of the Debian package, one step a ctest (see cmake/package_check.cmake):
#   check_package.sh build    DIR CPACK CONFIG   makes the package in DIR, unpacks it in DIR/root
#   check_package.sh files    DIR TABLE          the files are those of TABLE, of their kinds
#   check_package.sh fields   DIR VERSION        name, version, section, maintainer, depends
#   check_package.sh run      DIR VERSION        the packaged programs start
#   check_package.sh hardened DIR                the programs carry Debian's hardening
#   check_package.sh lintian  DIR                lintian reports no error and no hardening note
#   check_package.sh unit     FILE               the service's unit holds its keys; systemd takes it
set -euo pipefail

step=$1
dir=$2
root=$dir/root

deb_file() {
    local debs=("$dir"/*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        echo "expected one .deb in $dir, found: ${debs[*]}" >&2
        exit 1
    fi
    echo "${debs[0]}"
}

fail=0
problem() {
    echo "FAIL: $*" >&2
    fail=1
}

check_gzip() {
    [[ $2 == "gzip compressed data, max compression"* ]] ||
        problem "$1 is not compressed with gzip -9: $2"
    gzip --test "$root/$1" || problem "$1 is not a whole gzip file"
}

# check_unit FILE [ROOT]: the keys the control service's unit must have, and systemd-analyze
# verify's verdict without a word of complaint (an unknown or misspelt key is only a warning to
# it). The programs and manual pages are looked for under ROOT (an unpacked package); without
# it, in the source tree, the program is any executable and the manual page is not looked up.
check_unit() {
    local unit=$1 unit_root=${2:-} key
    local required=(
        'Documentation=man:tq710ctl-serve(1)'
        'Type=exec'
        'EnvironmentFile=-/etc/default/tq710-serve'
        'LoadCredential=token:/etc/tq710/token'
        'DynamicUser=yes'
        'SupplementaryGroups=dialout'
        'PrivateDevices=no'
        'DevicePolicy=closed'
        'DeviceAllow=char-ttyUSB rw'
        'DeviceAllow=char-ttyACM rw'
        'ProtectSystem=strict'
        'ProtectHome=yes'
        'NoNewPrivileges=yes'
        'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX'
        'Restart=on-failure'
        'KillSignal=SIGTERM'
        'TimeoutStopSec=10'
        'WantedBy=multi-user.target'
    )
    for key in "${required[@]}"; do
        grep -Fxq -- "$key" "$unit" || problem "$unit lacks the line $key"
    done
    # The token is the service's private copy, the options those of /etc/default/tq710-serve:
    # $VAR unbraced is split into words, ${VAR} is one.
    grep -Eq '^ExecStart=/usr/bin/tq710ctl serve( .*)? --token-file \$\{CREDENTIALS_DIRECTORY\}/token( .*)? \$TQ710_SERVE_ARGS$' "$unit" ||
        problem "$unit: ExecStart does not run tq710ctl serve with the credential and \$TQ710_SERVE_ARGS"
    [ "$(grep -c '^ExecStart=' "$unit")" = 1 ] || problem "$unit: not one ExecStart"

    if ! command -v systemd-analyze >/dev/null; then
        echo "systemd-analyze not found: $unit is not verified by systemd"
        return
    fi
    local work program man
    work=$(mktemp -d)
    if [ -n "$unit_root" ]; then
        program=$unit_root/usr/bin/tq710ctl
        man=yes
    else
        program=$(command -v true)
        man=no
    fi
    sed "s|^ExecStart=/usr/bin/tq710ctl |ExecStart=$program |" "$unit" >"$work/$(basename "$unit")"
    local report
    report=$(cd "$work" && MANPATH=${unit_root:+$unit_root/usr/share/man} \
        systemd-analyze --man="$man" verify "./$(basename "$unit")" 2>&1) ||
        problem "systemd-analyze verify refuses $unit: $report"
    [ -z "$report" ] || problem "systemd-analyze verify complains about $unit: $report"
    rm -rf "$work"
}

case "$step" in
build)
    cpack=$3
    config=$4
    rm -rf "$dir"
    mkdir -p "$dir"
    "$cpack" -G DEB --config "$config" -B "$dir"
    deb=$(deb_file)
    dpkg-deb -x "$deb" "$root"
    dpkg-deb -c "$deb"
    ;;

files)
    table=$3
    declare -A kind_of
    while read -r path kind rest; do
        case "$path" in '' | '#'*) continue ;; esac
        [ -n "$kind" ] && [ -z "$rest" ] || { problem "table line: $path $kind $rest"; continue; }
        kind_of[$path]=$kind
    done <"$table"

    while IFS= read -r -d '' found; do
        path=${found#"$root"/}
        [ -n "${kind_of[$path]+x}" ] || problem "$path is in the package but not in $table"
    done < <(find "$root" \( -type f -o -type l \) -print0)

    for path in "${!kind_of[@]}"; do
        file=$root/$path
        kind=${kind_of[$path]}
        if [ ! -f "$file" ] || [ -L "$file" ]; then
            problem "$path is missing"
            continue
        fi
        what=$(file --brief "$file")
        case "$kind" in
        program)
            [ -x "$file" ] || problem "$path is not executable"
            [[ $what == ELF*executable* ]] || problem "$path is not an executable: $what"
            [[ $what == *", stripped"* ]] || problem "$path is not stripped: $what"
            ;;
        desktop)
            # Some of its errors still leave the exit status 0; only hints are let through.
            report=$(desktop-file-validate "$file" 2>&1) || problem "$path: desktop-file-validate failed"
            report=$(grep -v ': hint: ' <<<"$report" || true)
            [ -z "$report" ] || problem "$path is not a clean desktop entry: $report"
            ;;
        png)
            [[ $what == "PNG image data"* ]] || problem "$path is not a PNG image: $what"
            if [[ $path =~ /hicolor/([0-9]+)x([0-9]+)/ ]]; then
                size="${BASH_REMATCH[1]} x ${BASH_REMATCH[2]}"
                [[ $what == *", $size,"* ]] || problem "$path is not $size pixels: $what"
            fi
            ;;
        svg)
            [[ $what == "SVG Scalable Vector Graphics image"* ]] || problem "$path is not SVG: $what"
            ;;
        gzip)
            check_gzip "$path" "$what"
            ;;
        man)
            check_gzip "$path" "$what"
            # man and whatis find a page by the name its NAME section starts with.
            page=$(basename "$path")
            page=${page%%.*}
            # A hyphen in the name is written \- in roff, as the one before the summary.
            named=$(gzip -dc "$file" | sed -n '/^\.SH NAME/{n;p;q}')
            [[ ${named//\\-/-} == "$page - "* ]] || problem "$path: NAME section reads \"$named\""
            ;;
        unit)
            check_unit "$file" "$root"
            ;;
        text)
            [ -s "$file" ] || problem "$path is empty"
            [[ $what == *text* ]] || problem "$path is not text: $what"
            ;;
        *)
            problem "$path: unknown kind $kind in $table"
            ;;
        esac
    done
    ;;

fields)
    version=$3
    deb=$(deb_file)
    field() { dpkg-deb --field "$deb" "$1"; }
    dpkg-deb --info "$deb"
    [ "$(field Package)" = tq710prm ] || problem "Package is $(field Package)"
    [ "$(field Version)" = "$version" ] || problem "Version is $(field Version), not $version"
    [ "$(field Section)" = sound ] || problem "Section is $(field Section)"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
        problem "Architecture is $(field Architecture)"
    [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
        problem "Maintainer is not a name and an address: $(field Maintainer)"
    [ -n "$(field Description)" ] || problem "no Description"
    # From dpkg-shlibdeps: the Qt libraries and hidapi the programs link, with versions.
    depends=$(field Depends)
    for lib in libqt6widgets6 libqt6serialport6 libhidapi-hidraw0 libc6 qt6-qpa-plugins; do
        [[ $depends =~ (^|,\ *)$lib([\ ,]|$) ]] || problem "Depends lacks $lib: $depends"
    done
    # The top entry of the changelog is this version.
    gzip -dc "$root/usr/share/doc/tq710prm/changelog.gz" >"$dir/changelog"
    logged=$(dpkg-parsechangelog -l "$dir/changelog" -S Version)
    [ "$logged" = "$version" ] || problem "the changelog's latest entry is $logged, not $version"
    ;;

run)
    version=$3
    out=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/tq710prm" --version) ||
        problem "tq710prm --version failed"
    [ "$out" = "TQ710-PRM $version" ] || problem "tq710prm --version printed: $out"
    out=$("$root/usr/bin/dspsim" --help) || problem "dspsim --help failed"
    [[ $out == "Usage: dspsim"* ]] || problem "dspsim --help printed: $out"
    out=$("$root/usr/bin/tq710ctl" --version) || problem "tq710ctl --version failed"
    [ "$out" = "tq710ctl $version" ] || problem "tq710ctl --version printed: $out"
    ;;

hardened)
    # What dpkg-buildflags' hardening leaves in an executable, read from its ELF headers:
    # position-independent (PIE), relocations read-only (RELRO) and bound at start (BIND_NOW),
    # the strong stack protector's and the fortified C library's calls.
    for program in "$root"/usr/bin/*; do
        name=${program#"$root"/}
        dynamic=$(readelf --dynamic --wide "$program")
        grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" || problem "$name is not PIE"
        grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" ||
            problem "$name is not bound at start (no BIND_NOW)"
        readelf --program-headers --wide "$program" | grep -q GNU_RELRO ||
            problem "$name has no read-only relocations (GNU_RELRO)"
        symbols=$(readelf --dyn-syms --wide "$program")
        grep -q ' __stack_chk_fail' <<<"$symbols" || problem "$name has no stack protector"
        grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols" ||
            problem "$name calls no fortified function (_FORTIFY_SOURCE)"
    done
    ;;

lintian)
    deb=$(deb_file)
    # Warnings are shown; errors fail, and so do the notes on hardening, which lintian gives at
    # its informational and pedantic levels only.
    report=$(lintian --fail-on error --display-info --pedantic --tag-display-limit 0 "$deb") ||
        problem "lintian found errors"
    echo "$report"
    if grep -q 'hardening-' <<<"$report"; then
        problem "lintian notes missing hardening: $(grep 'hardening-' <<<"$report")"
    fi
    ;;

unit)
    check_unit "$dir"
    ;;

*)
    echo "unknown step $step" >&2
    exit 2
    ;;
esac

exit $fail
