#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing:
#   scripts/install-deps.sh play   building and running the game (`make play`)
#   scripts/install-deps.sh        everything: the build, the tests and the
#                                  benchmarks (`make test`, `make bench`)
# With --list first, prints the packages of the set instead.
set -euo pipefail
list=false
if [ "${1:-}" = "--list" ]; then
  list=true
  shift
fi
play=(g++ cmake ninja-build pkg-config libtelnet-dev)
case "${1:-all}" in
  play) packages=("${play[@]}") ;;
  all) packages=("${play[@]}" libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev zlib1g-dev faketime tmux
                 telnet clang libclang-rt-14-dev valgrind python3 dpkg-dev abigail-tools) ;;
  *) echo "usage: $0 [--list] [play|all]" >&2; exit 2 ;;
esac
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
