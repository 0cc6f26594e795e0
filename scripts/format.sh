#!/usr/bin/env bash
# Formats every C++ file of the project in place with the checked-in .clang-format: the same
# files the ctest check Format.EveryFileFollowsClangFormat holds to it (cmake/check_format.cmake),
# every .cpp and .h under src/, tools/, tests/, bench/ and fuzz/.
#   scripts/format.sh            rewrites the files that need it and names them
#   scripts/format.sh --check    changes nothing; fails, naming the files, as the ctest check does
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
case "${1:-}" in
    '') ;;
    --check) mode=(--dry-run -Werror) ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "$0: $clang_format not found (Debian: apt-get install clang-format, as root or with sudo)" >&2
    exit 1
fi

mapfile -d '' files < <(find src tools tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
    -print0 | sort -z)
if [ "${#files[@]}" -eq 0 ]; then
    echo "$0: no C++ files found" >&2
    exit 1
fi
if [ "${mode[0]}" != -i ]; then
    "$clang_format" "${mode[@]}" "${files[@]}"
    echo "${#files[@]} files checked"
    exit 0
fi
# The files whose bytes the formatting changed are named, one a line.
before=$(sha1sum "${files[@]}")
"$clang_format" "${mode[@]}" "${files[@]}"
after=$(sha1sum "${files[@]}")
changed=$(diff <(echo "$before") <(echo "$after") | sed -n 's/^> [0-9a-f]*  //p' || true)
if [ -n "$changed" ]; then
    echo "$changed" | sed 's/^/formatted /'
fi
echo "${#files[@]} files, $(grep -c . <<<"$changed" || true) of them changed"
