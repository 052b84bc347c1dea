#!/usr/bin/env bash
# The selfie import on 15 phone photos of 12 megapixels (every other one stored turned, with an
# EXIF orientation), side by side with libvips squaring the same photos, in one run:
#   - the importing run (face check, 1024 square, JPEG, upload to lumo-server on loopback): goal <= 3 s
#   - the face check alone per photo against vips's squaring alone per photo: goal >= 2x faster
#   - the memory with the selection grid showing the 15 photos: goal <= 300 MB, in the real lumo window
#     (grid_memory.py) beside the headless screen of the same photos
# Usage: bench/headshot/run.sh [build dir, default build-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
work=${TMPDIR:-/tmp}/lumo-headshot-bench
"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_SANITIZE=OFF -DLUMO_SHELL=ON -DLUMO_TESTS=OFF >/dev/null
nice ninja -C "$build" -j2 headshot_bench photochecker_bench lumo-server lumo >/dev/null

echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
photos=$work/12mp out=$work/out
mkdir -p "$out"
[ -f "$photos/photo-14.jpg" ] || "$build/bench/photochecker/photochecker_bench" --make-photos "$photos" 4032 3024 15

ours=$("$build/bench/headshot/headshot_bench" "$photos"/photo-*.jpg | grep "^photos=")
window=$(python3 "$root/bench/headshot/grid_memory.py" "$build/Shell/lumo" "$photos"/photo-*.jpg | grep "^grid_photos=")
figure() { sed -E "s/.*(^| )$1=([0-9.]+).*/\2/" <<<"$ours"; }
shown() { sed -E "s/.*(^| )$1=([0-9.]+).*/\2/" <<<"$window"; }

# vips's squaring alone, one photo at a time (a process per photo, as a script would run it).
start=$(date +%s.%N)
for f in "$photos"/photo-*.jpg; do
    vips thumbnail "$f" "$out/t.v" 1024
    vips gravity "$out/t.v" "$out/$(basename "$f")[Q=100,strip]" centre 1024 1024 --extend black
done
vips_per_photo=$(echo "($(date +%s.%N) - $start) / 15" | bc -l)

check=$(figure check_per_photo_s)
printf "%-44s %10s\n" "15 photos of 12 MP ($(du -sh "$photos" | cut -f1) of JPEG)" ""
printf "%-44s %10.3f s   (goal <= 3 s; valid=%s, uploads=%s)\n" "importing run: check, square, JPEG, upload" \
    "$(figure import_s)" "$(figure import_valid)" "$(figure uploads)"
printf "%-44s %10.3f s\n" "loading the picked photos (before the run)" "$(figure load_s)"
printf "%-44s %10.4f s\n" "face check alone, per photo" "$check"
printf "%-44s %10.4f s   (%.1fx the check; goal >= 2x)\n" "vips squaring alone, per photo" "$vips_per_photo" \
    "$(echo "$vips_per_photo / $check" | bc -l)"
printf "%-44s %10.0f MB  (goal <= 300 MB; %s MB now; %s photos shown %s s after Add)\n" \
    "lumo window: peak memory with the grid" "$(shown grid_peak_mb)" "$(shown grid_mb)" "$(shown grid_photos)" \
    "$(shown grid_load_s)"
printf "%-44s %10.0f MB  (%s MB in the picker with the photos chosen)\n" "lumo window: at the headshot home" \
    "$(shown home_mb)" "$(shown picker_mb)"
printf "%-44s %10.0f MB  (%s photos shown, %.0f MB before loading)\n" \
    "headless screen: peak memory with the grid" "$(figure grid_peak_mb)" "$(figure grid_photos)" "$(figure base_mb)"
