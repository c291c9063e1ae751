#!/usr/bin/env bash
# Extracts the kernel tree of Debian's linux-source-6.1 into CACHE/linux, once: a marker file
# beside it (not in it, the tree is searched) records which tarball it came from, so a newer
# package version is extracted again.
set -euo pipefail
cache=${1:?usage: extract-linux.sh CACHE_DIR}
tarball=/usr/src/linux-source-6.1.tar.xz
[ -f "$tarball" ] || { echo "extract-linux: $tarball is missing (apt-get install linux-source-6.1)" >&2; exit 1; }

stamp="$(stat -c '%s %Y' "$tarball") $(dpkg-query -W -f='${Version}' linux-source-6.1 2>/dev/null || true)"
target="$cache/linux"
marker="$cache/linux.extracted"
if [ -d "$target" ] && [ -f "$marker" ] && [ "$(cat "$marker")" = "$stamp" ]; then
  exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/.extract.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "extract-linux: extracting $tarball into $target" >&2
tar -xJf "$tarball" -C "$work"
top=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
rm -rf "$target" "$marker"
mv "$top" "$target"
echo "$stamp" >"$marker"
