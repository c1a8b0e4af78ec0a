#!/usr/bin/env bash
# Starts a local game in a scratch copy of demo/, so the demo stays pristine;
# the copy goes when the game ends.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d -t tumblerock-play-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -r demo/. "$scratch"/
cd "$scratch"
echo "Playing in $scratch"
"$build/tumblerock" /L || true
