#!/usr/bin/env bash
# The two programs build as someone else would build them: a plain Release
# build, and a build with Debian's default hardening flags (dpkg-buildflags),
# both without the project's TUMBLEROCK_WERROR switch, so warnings show but
# never fail the build. Each in a scratch build directory; only tumblerock
# and doorsetup are built. The build directories passed as $1 $2 are not
# needed here.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# build <name> [cmake arguments...]; the environment carries the flags.
build() {
  local name=$1
  shift
  local dir=$scratch/$name
  echo "-- $name"
  if ! cmake -S "$root" -B "$dir" -G Ninja -DTUMBLEROCK_TESTS=OFF -DTUMBLEROCK_BENCH=OFF "$@" \
       > "$scratch/$name.log" 2>&1 \
     || ! cmake --build "$dir" --target tumblerock doorsetup -j 2 >> "$scratch/$name.log" 2>&1; then
    cat "$scratch/$name.log"
    echo "FAILED: $name"
    status=1
    return
  fi
  # Warnings are errors only when asked for (-Werror=<one warning> from the
  # packager's flags is theirs to choose).
  if grep -Eq -- '-Werror( |"|$)' "$dir/compile_commands.json"; then
    echo "FAILED: $name turns every warning into an error without TUMBLEROCK_WERROR"
    status=1
  fi
  for program in tumblerock doorsetup; do
    [ -x "$dir/$program" ] || { echo "FAILED: $name built no $program"; status=1; }
  done
  grep -c 'warning:' "$scratch/$name.log" | sed 's/^/   warnings shown: /'
}

build release -DCMAKE_BUILD_TYPE=Release

if command -v dpkg-buildflags > /dev/null; then
  # As Debian's packaging helpers pass them: the preprocessor flags with the
  # compiler's, and no build type of CMake's own.
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    build debian-flags -DCMAKE_BUILD_TYPE=None
else
  echo "FAILED: dpkg-buildflags is missing (package dpkg-dev)"
  status=1
fi
exit $status
