#!/usr/bin/env bash
# Measures the encoding detector against uchardet and ICU on Debian's translated manual pages
# (docs/ENCODING-DETECTION.md holds the result); with --tables, first makes the detector's
# frequency tables (components/EncodingFrequencyTables.cpp) again from the same text.
# Usage: bench/encoding-detection.sh [--tables] [BUILD_DIR] [SAMPLES_PER_CELL]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tables=0
if [ "${1:-}" = "--tables" ]; then tables=1; shift; fi
build=${1:-$root/build}
samples=${2:-200}

"$root/scripts/bootstrap" libuchardet-dev manpages-ja manpages-zh manpages-ru manpages-uk manpages-pl \
  manpages-cs manpages-hu manpages-de manpages-fr manpages-es manpages-it manpages-pt-br manpages-el \
  manpages-tr manpages-vi manpages-ro manpages-nl manpages-sv

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/encoding_corpus.py" "$work/corpus"
if [ "$tables" = 1 ]; then
  python3 "$root/bench/encoding_tables.py" "$work/corpus" "$root/components/EncodingFrequencyTables.cpp"
fi
generator=()
command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target encoding_detection >/dev/null
"$build/bin/encoding_detection" "$work/corpus" "$samples"
