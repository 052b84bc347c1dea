#!/usr/bin/env bash
# Unpacks the Debian packages that hold the offline renderer's photographs into a cache folder
# (without installing them, so none of their dependencies come along) and derives
# Resources/photos from them with lumo-content. Idempotent: packages already there are reused.
# Some desktop backgrounds ship inside Edje files: they are unpacked with edje_decc (Debian package
# libedje-bin, needed only here, never by the build).
# Usage: tools/content/fetch-photos.sh BUILD_DIR [CACHE_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:?usage: fetch-photos.sh BUILD_DIR [CACHE_DIR]}"
cache="${2:-${XDG_CACHE_HOME:-$HOME/.cache}/lumo-photo-packages}"
mkdir -p "$cache/debs" "$cache/root"
packages=$(grep -o '"package": "[^"]*"' "$here/photos.json" | cut -d'"' -f4 | sort -u)
for p in $packages; do
  if ! ls "$cache/debs/${p}_"*.deb >/dev/null 2>&1; then
    (cd "$cache/debs" && apt-get download "$p")
  fi
  dpkg-deb -x "$(ls "$cache/debs/${p}_"*.deb | head -1)" "$cache/root"
done
# Backgrounds packed in Edje files: "edje" names the file in the package, "path" the picture
# edje_decc writes for it under enlightenment/<name>/.
edjes=$(grep -o '"edje": "[^"]*"' "$here/photos.json" | cut -d'"' -f4 | sort -u)
if [ -n "$edjes" ]; then
  command -v edje_decc >/dev/null || { echo "fetch-photos.sh: edje_decc is missing (apt-get install libedje-bin)" >&2; exit 1; }
  for e in $edjes; do
    name=$(basename "$e" .edj)
    [ -d "$cache/root/enlightenment/$name" ] || edje_decc "$cache/root/$e" -output "$cache/root/enlightenment/$name" >/dev/null
  done
fi
"$build/Server/generation/content-tool/lumo-content" photos "$here/photos.json" "$cache/root" "$repo/Resources/photos"
