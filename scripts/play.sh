#!/usr/bin/env bash
# Starts a local game in a scratch copy of demo/, so the demo stays pristine.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d /tmp/tumblerock-play-XXXXXX)
cp -r demo/. "$scratch"/
cd "$scratch"
echo "Playing in $scratch"
"$build/tumblerock" /L || true
