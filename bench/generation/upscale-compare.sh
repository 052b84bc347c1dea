#!/usr/bin/env bash
# The learned enlarger against bicubic and Lanczos + sharpening, in one run:
#  1. quality at x2 and x4 on 20 photographs from Debian packages (12 wallpapers of
#     plasma-workspace-wallpapers, 8 photographs of python3-skimage's sample data), unpacked into a
#     cache folder with apt-get download (nothing installed, nothing committed), reduced two ways,
#     and a crop sheet for each;
#  2. speed and peak memory of x2 and x4 of 1024x1024 and x8 of 512x512 and of 1024x1024 (the
#     largest the app asks for), network then Lanczos, each in its own process.
# Other weights of the same shape are measured the same way with OTHER_MODELS=DIR (holding x2/ and
# x4/) and OTHER_RANGE=1 when they take colours from 0 to 1 rather than 0 to 255; OTHER_SCALES=4
# measures only x4 (the large networks take many minutes a factor), OTHER_SPEED="4 256" times them
# on the given factor and side instead of the full set (1024 x 1024 takes them a quarter of an hour).
# Usage: bench/generation/upscale-compare.sh BUILD_DIR [SHEET.png] [CACHE_DIR]
set -euo pipefail
build="${1:?usage: upscale-compare.sh BUILD_DIR [SHEET.png] [CACHE_DIR]}"
sheet="${2:-/tmp/lumo-upscale-sheet.png}"
cache="${3:-${XDG_CACHE_HOME:-$HOME/.cache}/lumo-upscale-photos}"
tool="$build/bench/generation/generation_upscale_compare"
mkdir -p "$cache/debs" "$cache/root"
for p in plasma-workspace-wallpapers python3-skimage; do
  if ! ls "$cache/debs/${p}_"*.deb >/dev/null 2>&1; then
    (cd "$cache/debs" && apt-get download "$p")
  fi
  [ -d "$cache/root/usr" ] && [ -f "$cache/.$p" ] || { dpkg-deb -x "$(ls "$cache/debs/${p}_"*.deb | head -1)" "$cache/root"; touch "$cache/.$p"; }
done
photos=()
for w in Autumn BytheWater ColdRipple ColorfulCups DarkestHour EveningGlow FallenLeaf Grey Kite OneStandsOut Path summer_1am; do
  photos+=("$cache/root/usr/share/wallpapers/$w/contents/images/2560x1600.jpg")
done
for s in astronaut.png chelsea.png coffee.png motorcycle_left.png rocket.jpg hubble_deep_field.jpg camera.png coins.png; do
  photos+=("$cache/root/usr/lib/python3/dist-packages/skimage/data/$s")
done
echo "== reduced by area averaging"
"$tool" quality "$sheet" "${photos[@]}" || echo "(quality goal not met)"
echo "== reduced with an antialiased bicubic kernel (as the usual super-resolution test sets are)"
"$tool" quality --reduce bicubic "${sheet%.png}-bicubic.png" "${photos[@]}" || echo "(quality goal not met)"
if [ -n "${OTHER_MODELS:-}" ]; then
  echo "== $OTHER_MODELS, reduced by area averaging"
  "$tool" quality --models "$OTHER_MODELS" --range "${OTHER_RANGE:-255}" --scales "${OTHER_SCALES:-24}" \
    "${sheet%.png}-other.png" "${photos[@]}" ||
    echo "(quality goal not met)"
fi
echo
for run in "2 1024" "4 1024" "8 512" "8 1024"; do
  set -- $run
  "$tool" speed network "$1" "$2"
  if [ -n "${OTHER_MODELS:-}" ] && [ -z "${OTHER_SPEED:-}" ]; then
    "$tool" speed --models "$OTHER_MODELS" --range "${OTHER_RANGE:-255}" network "$1" "$2"
  fi
  "$tool" speed lanczos "$1" "$2"
done
if [ -n "${OTHER_MODELS:-}" ] && [ -n "${OTHER_SPEED:-}" ]; then
  set -- $OTHER_SPEED
  "$tool" speed network "$1" "$2"
  "$tool" speed --models "$OTHER_MODELS" --range "${OTHER_RANGE:-255}" network "$1" "$2"
  "$tool" speed lanczos "$1" "$2"
fi
