#!/usr/bin/env bash
# Installs, with Debian's apt-get, the packages a command needs that this machine lacks. The
# packages come in sets by use, and each command asks for the sets it needs:
#   run      building the program and running it: ./run.sh, the run and package presets
#   test     what the tests and benchmarks add: ./test.sh, the default and asan presets
#   package  what the Debian package and its checks add: ./test.sh --release, the package preset
#   fuzz     what the fuzz targets add: scripts/fuzz.sh
# Sourced by run.sh, test.sh and scripts/fuzz.sh, which call tq_setup SET...; tq_setup without
# a set installs run and test, what the default preset builds. Run on its own, it installs the
# sets named: scripts/setup.sh run package

# The compiler and the libraries of the build, the icon's renderer, and the fonts the window
# needs to look right: the metric twins of the Windows faces it asks for by name (Arial, MS
# Sans Serif, Tahoma, Times New Roman, Courier New), the face of its Chinese captions, and the
# desktop's default face of its menus and standard widgets (without it fontconfig gives them
# the Chinese face, whose taller lines make the window grow).
TQ_RUN_PACKAGES=(
    g++ cmake make pkg-config
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libhidapi-dev
    librsvg2-bin
    fonts-liberation fonts-noto-cjk fonts-dejavu-core
    # cuts the glyphs of the Chinese captions out of the CJK collection at build time; the
    # program asks fontconfig which face a caption would draw on
    python3-fonttools libfontconfig-dev
    # takes the place of SciPy in python3-fonttools' "python3-scipy | python3-munkres", which
    # apt would otherwise fill with SciPy, BLAS and the Python headers (380 MB more on disk);
    # the cutting uses neither
    python3-munkres
)
TQ_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev clang-format
    # a real serial device server for the network link's tests and benchmarks
    ser2net
    # the German locale of the test that a decimal comma never reaches a field
    locales-all
    # the display server scripts/screenshot.sh draws the documentation's pictures under
    xvfb xauth
)
# The manual pages (help2man, required in a Release build); dpkg-shlibdeps (dpkg-dev) and
# file, which CPack's Debian generator runs; and the checks of the Release tests (lintian,
# desktop-file-validate, dpkg-parsechangelog, file).
TQ_PACKAGE_PACKAGES=(
    help2man dpkg-dev
    lintian file desktop-file-utils
)
TQ_FUZZ_PACKAGES=(
    clang libclang-rt-14-dev
)

# The packages of the sets named (run, test, package, fuzz), one a line.
tq_packages() {
    local set
    for set in "$@"; do
        case "$set" in
            run) printf '%s\n' "${TQ_RUN_PACKAGES[@]}" ;;
            test) printf '%s\n' "${TQ_TEST_PACKAGES[@]}" ;;
            package) printf '%s\n' "${TQ_PACKAGE_PACKAGES[@]}" ;;
            fuzz) printf '%s\n' "${TQ_FUZZ_PACKAGES[@]}" ;;
            *) echo "unknown package set: $set (run, test, package or fuzz)" >&2; return 2 ;;
        esac
    done
}

# Those of the sets named that are not installed, on one line.
tq_missing_packages() {
    local p packages missing=()
    packages=$(tq_packages "$@") || return
    for p in $packages; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    echo "${missing[@]}"
}

tq_setup() {
    local missing
    [ $# -gt 0 ] || set -- run test
    missing=$(tq_missing_packages "$@") || return
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            echo "Missing packages. Install them with:" >&2
            echo "sudo apt-get update && sudo apt-get install -y --no-install-recommends $missing" >&2
        else
            echo "Missing packages. Install them as root with:" >&2
            echo "apt-get update && apt-get install -y --no-install-recommends $missing" >&2
        fi
        return 1
    fi
    echo "Installing: $missing"
    apt-get update -q || return 1
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing || return 1
}

# Parallel compiler jobs for a preset: one per core, capped by the available memory (about
# 1.5 GiB a job in the sanitizer builds, 1 GiB otherwise), at least one. TQ_BUILD_JOBS, when
# set, is taken as it is (a machine shared with others).
tq_build_jobs() {
    local per_job_mib=1024 cores avail_kib jobs
    if [ -n "${TQ_BUILD_JOBS:-}" ]; then
        echo "$TQ_BUILD_JOBS"
        return
    fi
    case "${1:-}" in asan | fuzz) per_job_mib=1536 ;; esac
    cores=$(nproc 2>/dev/null || echo 2)
    avail_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
    jobs=$(( avail_kib / 1024 / per_job_mib ))
    [ "$jobs" -gt "$cores" ] && jobs=$cores
    [ "$jobs" -lt 1 ] && jobs=1
    echo "$jobs"
}

# Run rather than sourced: install the sets named, or print them with --list.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    if [ "${1:-}" = --list ]; then
        shift
        [ $# -gt 0 ] || set -- run test
        tq_packages "$@"
    else
        tq_setup "$@"
    fi
fi
