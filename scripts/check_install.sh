#!/usr/bin/env bash
# Checks what the README's build installs: builds the program as
# ./scripts/run.sh does (scripts/build.sh, in build/release, reusing what is
# built there), installs it with `cmake --install` into a temporary prefix,
# and fails when an installed file holds the test builds' picture faults or
# the absolute path of this checkout (the program finds its files beside
# itself, wherever it was installed).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$root/build/release" --prefix "$prefix" >/dev/null

home="$prefix/lib/marrowby3"
for program in marrowby3 marrowby3-picture marrowby3-plugin-trial fontconfig/marrowby-fonts.conf; do
  if [[ ! -f "$home/$program" ]]; then
    echo "not installed: lib/marrowby3/$program" >&2
    exit 1
  fi
done

failed=0
# The faults' switch and the marks of the files that set them off.
forbidden=("MARROWBY_PICTURE_TEST_FAULTS" "MARROWBY TEST PICTURE")
# The checkout, as the shell names it and with its links resolved.
forbidden+=("$root" "$(cd "$root" && pwd -P)")
for text in "${forbidden[@]}"; do
  if found="$(grep -rlaF -- "$text" "$prefix")"; then
    echo "installed files hold \"$text\":" >&2
    sed "s|^$prefix/|  |" <<<"$found" >&2
    failed=1
  fi
done
if [[ $failed -ne 0 ]]; then exit 1; fi
echo "installed: $(find "$prefix" -type f | wc -l) files, no test faults, no path of the checkout"
