#!/usr/bin/env bash
# Builds the Debian packages libhingeway1, libhingeway-dev and tumblerock
# from the sources, as Debian's own tools would: a build with Debian's
# default compiler flags and /usr as its prefix, each package's files
# installed by its CMake component, binaries stripped, manual pages and the
# changelog compressed, dependencies computed by dpkg-shlibdeps, the control
# file written by dpkg-gencontrol from packaging/debian/, and the package
# made by dpkg-deb with every file owned by root. Nothing needs root.
# Usage: make-deb.sh [build dir] [output dir]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(realpath -m "${1:-build-deb}")
out=$(realpath -m "${2:-deb}")
packaging=$source_dir/packaging/debian

for tool in dpkg-buildflags dpkg-shlibdeps dpkg-gencontrol dpkg-deb dpkg-parsechangelog; do
  command -v "$tool" > /dev/null || { echo "make-deb: $tool is missing (package dpkg-dev)" >&2; exit 1; }
done

version=$(dpkg-parsechangelog -l "$packaging/changelog" -S Version)
# Every file of the packages carries the changelog's time, so a build of the
# same sources gives the same packages.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$packaging/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

# Debian's flags, the preprocessor's with the compiler's, and no build type
# of CMake's own; warnings show and never stop the build.
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DTUMBLEROCK_TESTS=OFF -DTUMBLEROCK_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps and dpkg-gencontrol work in a source tree: a scratch one
# holding only the packaging's control files.
mkdir -p "$work/tree/debian"
cp "$packaging/control" "$packaging/changelog" "$work/tree/debian/"
: > "$work/tree/debian/files"

# install <package> <component>: the component's files below the package's root.
install_component() {
  DESTDIR="$work/tree/debian/$1" cmake --install "$build" --component "$2" > /dev/null
  mkdir -p "$work/tree/debian/$1/DEBIAN"  # the mark of a package's root for dpkg-shlibdeps
}

# The policy's stripping: shared libraries of what they do not need,
# programs of their symbols, static libraries of their debugging sections.
strip_files() {
  local root=$1 f
  while IFS= read -r -d '' f; do
    case "$f" in
      */usr/bin/*) strip --remove-section=.comment --remove-section=.note "$f" ;;
      */usr/lib/*.so.*) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f" ;;
      */usr/lib/*.a) strip --strip-debug --remove-section=.comment --remove-section=.note \
                       --enable-deterministic-archives "$f" ;;
    esac
  done < <(find "$root" -type f -print0)
}

# The copyright and changelog every package carries in its documentation.
add_docs() {
  local root=$1 package=$2 doc=$1/usr/share/doc/$2
  mkdir -p "$doc"
  cp "$packaging/copyright" "$doc/copyright"
  gzip -9nc "$packaging/changelog" > "$doc/changelog.gz"
  find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + 2> /dev/null || true
}

# Control files, the list of checksums and the package.
make_package() {
  local package=$1 root=$work/tree/debian/$1
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod go-w {} +
  (cd "$work/tree" && dpkg-gencontrol -p"$package" -P"debian/$package" -T"debian/$package.substvars" \
     -fdebian/files -Vmisc:Depends=)
  (cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z \
     | xargs -0r md5sum > DEBIAN/md5sums)
  chmod 0644 "$root/DEBIAN/md5sums"
  touch -d "@$SOURCE_DATE_EPOCH" "$root/DEBIAN"/*
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/" > /dev/null
}

mkdir -p "$out"
rm -f "$out"/*.deb
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# libhingeway1: the shared library, and what a door built against it needs.
install_component libhingeway1 runtime
root=$work/tree/debian/libhingeway1
strip_files "$root"
add_docs "$root" libhingeway1
(cd "$work/tree" && dpkg-shlibdeps -Tdebian/libhingeway1.substvars \
   "debian/libhingeway1/usr/lib/$multiarch/libhingeway.so.1")
major=$(sed -n 's/^#define HW_VERSION_MAJOR \([0-9]*\)$/\1/p' "$source_dir/include/hingeway/hingeway.h")
# A door built against this version of the library needs at least it.
echo "libhingeway $major libhingeway$major (>= $version)" > "$root/DEBIAN/shlibs"
echo "activate-noawait ldconfig" > "$root/DEBIAN/triggers"
chmod 0644 "$root/DEBIAN/shlibs" "$root/DEBIAN/triggers"
make_package libhingeway1

# libhingeway-dev: headers, the static library, the package files, the
# manual pages, hingeway-host; the guide and the sample door in the
# package's documentation. It holds a program for its architecture, so it is
# not Multi-Arch: same.
install_component libhingeway-dev dev
root=$work/tree/debian/libhingeway-dev
mkdir -p "$root/usr/share/doc"
mv "$root/usr/share/doc/hingeway" "$root/usr/share/doc/libhingeway-dev"
strip_files "$root"
add_docs "$root" libhingeway-dev
(cd "$work/tree" && dpkg-shlibdeps -Tdebian/libhingeway-dev.substvars debian/libhingeway-dev/usr/bin/hingeway-host)
make_package libhingeway-dev

# tumblerock: the game and doorsetup (the kit linked in), pages, guide, demo.
install_component tumblerock tumblerock
root=$work/tree/debian/tumblerock
strip_files "$root"
add_docs "$root" tumblerock
(cd "$work/tree" && dpkg-shlibdeps -Tdebian/tumblerock.substvars debian/tumblerock/usr/bin/tumblerock \
   debian/tumblerock/usr/bin/doorsetup)
make_package tumblerock

ls -1 "$out"/*.deb
