#!/usr/bin/env bash
# Side by side on the same files: our whole photo check (decode, orientation, face detection,
# 1024 square, JPEG) against the squaring step alone done by libvips and by ImageMagick.
# Runs 15 photos of 16, 12 and 48 megapixels; prints seconds per photo, peak memory and ratios.
# Goals for the 16 MP photos: the 15 checked in <= 1 s on two threads, and our check >= 2x as fast
# as `vips thumbnail PHOTO OUT 1024 --crop centre` run per photo.
# Usage: bench/photochecker/run.sh [build dir, default build-bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
work=${TMPDIR:-/tmp}/lumo-photochecker-bench
command -v vips >/dev/null || { echo "vips missing: apt-get install libvips-tools"; exit 1; }
magick=$(command -v convert-im6.q16 || command -v convert)

# Only the options the bench needs: the folder may be the one the other benches (and the shell) use.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_SANITIZE=OFF -DLUMO_TESTS=OFF >/dev/null
nice ninja -C "$build" -j2 photochecker_bench >/dev/null
bench=$build/bench/photochecker/photochecker_bench

# Peak resident memory (MB) and wall seconds of one command, from GNU time.
measure() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }

# Runs "$@ in out" over every photo; prints "seconds-per-photo peak-MB".
per_photo() {
    local total=0 peak=0 n=0 t m
    for f in "$dir"/photo-*.jpg; do
        read -r t m < <(measure "$@" "$f" "$out/$(basename "$f")")
        total=$(echo "$total + $t" | bc -l); n=$((n + 1))
        [ "$m" -gt "$peak" ] && peak=$m
    done
    printf "%.3f %.0f\n" "$(echo "$total / $n" | bc -l)" "$(echo "$peak / 1024" | bc -l)"
}
vips_crop() { vips thumbnail "$1" "$2[Q=100,strip]" 1024 --crop centre; }
vips_square() { vips thumbnail "$1" "$out/t.v" 1024 && vips gravity "$out/t.v" "$2[Q=100,strip]" centre 1024 1024 --extend black; }
magick_square() { "$magick" "$1" -auto-orient -resize 1024x1024 -background black -gravity center -extent 1024x1024 -strip -quality 100 "$2"; }
magick_hinted() { "$magick" -define jpeg:size=2048x2048 "$1" -auto-orient -resize 1024x1024 -background black -gravity center -extent 1024x1024 -strip -quality 100 "$2"; }
export -f vips_crop vips_square magick_square magick_hinted
export magick

sizes=("16 4608 3456" "12 4000 3000" "48 8000 6000")
[ -n "${SIZES:-}" ] && sizes=("$SIZES") # e.g. SIZES="48 8000 6000"
for size in "${sizes[@]}"; do
    read -r mp w h <<<"$size"
    dir=$work/${mp}mp out=$work/out-${mp}mp
    export out
    mkdir -p "$out"
    [ -f "$dir/photo-14.jpg" ] || "$bench" --make-photos "$dir" "$w" "$h" 15
    read -r crop_t crop_m < <(per_photo bash -c 'vips_crop "$0" "$1"')
    read -r vips_t vips_m < <(per_photo bash -c 'vips_square "$0" "$1"')
    read -r im_t im_m < <(per_photo bash -c 'magick_square "$0" "$1"')
    read -r imh_t imh_m < <(per_photo bash -c 'magick_hinted "$0" "$1"')
    one=$("$bench" --threads 1 --out "$out" "$dir"/photo-*.jpg)
    two=$("$bench" --threads 2 "$dir"/photo-*.jpg)
    app=$("$bench" --as-the-app "$dir"/photo-*.jpg)
    ours1=$(sed -E 's/.*per_photo_s=([0-9.]+).*/\1/' <<<"$one"); mem1=$(sed -E 's/.*peak_mb=([0-9.]+).*/\1/' <<<"$one")
    wall2=$(sed -E 's/.*wall_s=([0-9.]+).*/\1/' <<<"$two"); mem2=$(sed -E 's/.*peak_mb=([0-9.]+).*/\1/' <<<"$two")
    faces=$(sed -E 's/.*one_face=([0-9]+).*/\1/' <<<"$one")
    echo "== 15 photos of $mp MP ($w x $h), $(du -sh "$dir" | cut -f1) of JPEG; one face found in $faces"
    printf "%-34s %9s %9s %14s\n" "" "s/photo" "peak MB" "vs ours (1 core)"
    printf "%-34s %9.3f %9.0f %14s\n" "ours, whole check, 1 thread" "$ours1" "$mem1" "1.00"
    printf "%-34s %9.3f %9.0f %14s  (15 photos in %.2f s)\n" "ours, whole check, 2 threads" \
        "$(echo "$wall2 / 15" | bc -l)" "$mem2" "$(printf %.2f "$(echo "$ours1 * 15 / $wall2" | bc -l)")x" "$wall2"
    printf "%-34s %9s %9s %14s  (%s)\n" "the app's import, 15 photos" "" "" "" \
        "$(sed -E 's/.*load_s=([0-9.]+) check_s=([0-9.]+) wall_s=([0-9.]+).*/load side by side \1 s + check one by one \2 s = \3 s/' <<<"$app")"
    for row in "vips thumbnail --crop centre:$crop_t:$crop_m" "vips squaring only:$vips_t:$vips_m" "ImageMagick squaring only:$im_t:$im_m" \
               "ImageMagick with jpeg size hint:$imh_t:$imh_m"; do
        IFS=: read -r name t m <<<"$row"
        printf "%-34s %9.3f %9.0f %13.2fx slower\n" "$name" "$t" "$m" "$(echo "$t / $ours1" | bc -l)"
    done
    if [ "$mp" = 16 ]; then
        printf "goals: 15 photos on 2 threads %.2f s (<= 1 s); vips thumbnail --crop centre %.2fx ours (>= 2x)\n" \
            "$wall2" "$(echo "$crop_t / $ours1" | bc -l)"
    fi
done
