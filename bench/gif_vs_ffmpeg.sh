#!/usr/bin/env bash
# Our movie-to-GIF conversion against ffmpeg's best two-pass GIF encoding of the same
# frames. For each of the effect movies A, C, E and K at 800 x 600 and 400 x 300:
# the time of a whole swf2gif run (reading, drawing and encoding), the time of
# ffmpeg's encoding alone (palettegen with stats_mode=diff, then paletteuse with
# sierra2_4a dithering and diff_mode=rectangle) given our renderer's frames as PNG,
# both files' sizes and both pooled PSNRs against those frames (bench/gifpsnr:
# every decoded frame's channels, as a viewer shows them). Measures, asserts nothing.
#
#   bench/gif_vs_ffmpeg.sh [BUILD]   (default build/bench, a Release build with
#                                     -DTESSALY_BENCH=ON, as scripts/run-bench.sh makes)
# Each time is the least of GIF_BENCH_RUNS runs (default 3): the others running on a
# busy machine only add to it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
swf2gif=$build/tools/swf2gif/swf2gif
swfrender=$build/tools/swfrender/swfrender
swfinfo=$build/tools/swfinfo/swfinfo
gifpsnr=$build/bench/gifpsnr
data=$build/data/out
[ -f "$data/A.dll" ] || data=$root/build/native/data/out

if ! command -v ffmpeg >/dev/null 2>&1; then
  # ffmpeg is only ever a benchmark's yardstick, never needed to build or test.
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "gif_vs_ffmpeg: installing ffmpeg"
    DEBIAN_FRONTEND=noninteractive apt-get install -y ffmpeg >/dev/null 2>&1 || true
  fi
  if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "gif_vs_ffmpeg: skipped, ffmpeg is not installed"
    exit 0
  fi
fi
for tool in "$swf2gif" "$swfrender" "$swfinfo" "$gifpsnr"; do
  if [ ! -x "$tool" ]; then
    echo "gif_vs_ffmpeg: skipped, $tool is not built"
    exit 0
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
runs=${GIF_BENCH_RUNS:-3}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (a == "" || b < a) ? b : a }'; }

printf '%-6s %-8s %6s %9s %9s %6s %12s %12s %10s %10s\n' \
  movie size frames "ffmpeg s" "ours s" ratio "ffmpeg B" "ours B" "ffmpeg dB" "ours dB"
for movie in A C E K; do
  swf=$data/$movie.dll
  fps=$("$swfinfo" "$swf" | sed -n 's/.* rate=\([0-9.]*\).*/\1/p' | head -n 1)
  for width in 800 400; do
    height=$((width * 3 / 4))
    ours=$tmp/ours.gif theirs=$tmp/ffmpeg.gif
    rm -rf "$tmp/frames" && mkdir "$tmp/frames"

    ours_s=
    for _ in $(seq "$runs"); do
      start=$(now)
      "$swf2gif" "$swf" "$ours" --width "$width" >/dev/null
      ours_s=$(least "$ours_s" "$(since "$start")")
    done

    "$swfrender" "$swf" all "$tmp/frames/%04d.png" --width "$width" --quality high
    frames=$(find "$tmp/frames" -name '*.png' | wc -l)
    ffmpeg_s=
    for _ in $(seq "$runs"); do
      start=$(now)
      ffmpeg -v error -y -framerate "$fps" -i "$tmp/frames/%04d.png" \
        -vf "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=sierra2_4a:diff_mode=rectangle" \
        "$theirs"
      ffmpeg_s=$(least "$ffmpeg_s" "$(since "$start")")
    done

    ours_db=$("$gifpsnr" "$ours" "$tmp/frames/%04d.png" "$fps" | cut -d' ' -f1)
    ffmpeg_db=$("$gifpsnr" "$theirs" "$tmp/frames/%04d.png" "$fps" | cut -d' ' -f1)
    ratio=$(awk -v a="$ours_s" -v b="$ffmpeg_s" 'BEGIN { printf "%.2f", a / b }')
    printf '%-6s %-8s %6d %9s %9s %6s %12d %12d %10s %10s\n' "$movie" "${width}x$height" "$frames" \
      "$ffmpeg_s" "$ours_s" "$ratio" "$(stat -c %s "$theirs")" "$(stat -c %s "$ours")" "$ffmpeg_db" "$ours_db"
  done
done
