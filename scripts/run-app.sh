#!/usr/bin/env bash
# Opens the application from a build folder.
set -euo pipefail
build=${1:-build/release}
app="$build/src/kelvora"
if [ ! -x "$app" ]; then
  echo "The application window is not built yet ($app missing)." >&2
  exit 1
fi
exec "$app"
