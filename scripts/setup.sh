#!/usr/bin/env bash
# Installs, with Debian's apt-get, whatever the build and the tests need and this machine lacks.
# Sourced by run.sh and test.sh.

TQ_PACKAGES=(
    g++ cmake make pkg-config clang-format
    clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libhidapi-dev
    xvfb xauth fonts-liberation fonts-noto-cjk locales-all
    # a real serial device server for the network link's tests
    ser2net
    # the bitmap icon and the manual pages; the Debian package and its checks
    librsvg2-bin help2man
    dpkg-dev lintian file desktop-file-utils
)

tq_missing_packages() {
    local p missing=()
    for p in "${TQ_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    echo "${missing[@]}"
}

tq_setup() {
    local missing
    missing=$(tq_missing_packages)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "sudo apt-get update && sudo apt-get install -y $missing" >&2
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
