# Sourced by scripts/test --windows and scripts/package-windows: finds the mingw toolchain of
# Qt and ICU, unpacks it into the build folder, builds PCRE2 for it there (once, see
# scripts/build-pcre2-mingw), and configures the cross build there.
#
# The toolchain, first found wins:
#   KTR_MINGW_PREFIX   a folder where it is unpacked already (holds mingw-toolchain.cmake)
#   KTR_MINGW_TARBALL  the tarball
#   ../shared/toolchains/ktr-mingw-deps.tar.xz beside the repository

windows_tarball() {
  local root=$1
  if [ -n "${KTR_MINGW_TARBALL:-}" ]; then
    printf '%s' "$KTR_MINGW_TARBALL"
  else
    printf '%s' "$root/../shared/toolchains/ktr-mingw-deps.tar.xz"
  fi
}

# Sets and exports KTR_MINGW_PREFIX (the toolchain file reads it at every configure).
windows_toolchain() {
  local root=$1 build=$2
  if [ -n "${KTR_MINGW_PREFIX:-}" ]; then
    [ -f "$KTR_MINGW_PREFIX/mingw-toolchain.cmake" ] ||
      { echo "windows: KTR_MINGW_PREFIX=$KTR_MINGW_PREFIX holds no mingw-toolchain.cmake" >&2; return 1; }
    export KTR_MINGW_PREFIX
    return 0
  fi
  local tarball
  tarball=$(windows_tarball "$root")
  [ -f "$tarball" ] || {
    echo "windows: no toolchain: $tarball is missing (set KTR_MINGW_TARBALL or KTR_MINGW_PREFIX;" \
         "../shared/toolchains/build-mingw-deps.sh builds it)" >&2
    return 1
  }
  tarball=$(realpath "$tarball")
  local deps="$build/mingw-deps" stamp
  stamp="$tarball $(stat -c '%s %Y' "$tarball")"
  # Unpacked once; again only when the tarball is another one or has changed.
  if [ "$(cat "$deps/.unpacked-from" 2>/dev/null)" != "$stamp" ]; then
    echo "windows: unpacking $tarball into $deps" >&2
    rm -rf "$deps" "$deps.partial"
    mkdir -p "$deps.partial"
    tar -xJf "$tarball" -C "$deps.partial"
    printf '%s' "$stamp" >"$deps.partial/.unpacked-from"
    mv "$deps.partial" "$deps"
  fi
  export KTR_MINGW_PREFIX=$deps
}

# windows_configure ROOT BUILD [cmake options...]
windows_configure() {
  local root=$1 build=$2
  shift 2
  mkdir -p "$build"
  windows_toolchain "$root" "$build" || return 1
  local toolchain="$KTR_MINGW_PREFIX/mingw-toolchain.cmake" pcre2="$build/pcre2-mingw"
  "$root/scripts/build-pcre2-mingw" "$pcre2" || return 1
  # CMake reads the toolchain file only when a build folder is first configured: a folder made
  # with another toolchain starts again.
  if [ -f "$build/CMakeCache.txt" ] &&
     ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  local generator=()
  command -v ninja >/dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DKTR_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPCRE2_ROOT="$pcre2" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@" >/dev/null
}

# windows_dll_dirs BUILD: the folders (one a line) holding the DLLs that the programs of a
# configured cross build load and Windows does not have: Qt's and ICU's, and the runtime of the
# compiler the toolchain file chose (CMake keeps that one out of the cache).
windows_dll_dirs() {
  local build=$1 cxx dll
  cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  [ -x "$cxx" ] || { echo "windows: no compiler found in $build/CMakeFiles" >&2; return 1; }
  echo "$KTR_MINGW_PREFIX/bin"
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    dirname "$(realpath "$("$cxx" -print-file-name="$dll")")"
  done | sort -u
}

# windows_xvfb DIR: starts Xvfb on a display it picks itself (free by construction), its log in
# DIR; exports DISPLAY and sets xvfb_pid (the caller ends it).
windows_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  [ -s "$dir/display" ] || { echo "windows: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2; return 1; }
  export DISPLAY=":$(cat "$dir/display")"
}

# windows_wait_window PID PATTERN [SECONDS]: prints the id of the first window named like
# PATTERN; fails when PID ends first or none comes within SECONDS (default 60).
windows_wait_window() {
  local pid=$1 pattern=$2 limit=${3:-60} id start=$SECONDS
  while [ $((SECONDS - start)) -lt "$limit" ]; do
    id=$(xdotool search --name "$pattern" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || { echo "windows: the program ended before a window named like $pattern came" >&2; return 1; }
    sleep 0.3
  done
  echo "windows: no window named like $pattern within $limit s" >&2
  return 1
}
