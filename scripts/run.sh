#!/usr/bin/env bash
# Sets up, builds the program (scripts/build.sh) and starts it; arguments go
# to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
exec "$root/build/release/app/marrowby3" "$@"
