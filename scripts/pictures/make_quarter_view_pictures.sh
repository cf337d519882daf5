#!/usr/bin/env bash
# Makes the pictures of docs/QUARTER_VIEW.md, the page that explains how q47 draws its quarter view, each
# from q47-map and q47-render: the maps they show are seed 12345's, its first rows alone (--rows), or
# q47-map's text of it cut down or edited here, and every pixel comes from the renderer and its teaching
# marks (--blits, --mark, --key, --panel).
# Stills are palette PNGs and the draw order and the scroll animated GIFs, all with the renderer's exact
# colours; the system test tests/system/test_quarter_view_pictures.py makes them again and compares.
# Usage: scripts/pictures/make_quarter_view_pictures.sh [BUILD_FOLDER [OUT_FOLDER]]
#        (default: build, and docs/quarter-view; q47-map and q47-render are built there if missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$(realpath -m "${2:-$root/docs/quarter-view}")
seed=12345
size_limit=$((1024 * 1024))

render=$build/tools/q47-render
map_tool=$build/tools/q47-map
if [ ! -x "$render" ] || [ ! -x "$map_tool" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" --target q47-render q47-map -j2 >/dev/null
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

draw() { "$render" --data "$root/data" "$@"; }

# The maps: seed 12345's, and cut-down or edited copies of its text (1024 lines of 16 `gg:oo` cells).
"$map_tool" --seed "$seed" >"$work/seed.map" 2>/dev/null
edit_map() {  # edit_map OUT PYTHON: PYTHON changes `cells` (rows of [ground, object] hex strings)
  /usr/bin/python3 - "$work/seed.map" "$1" "$2" <<'PY'
import sys
source, target, change = sys.argv[1:]
with open(source) as text:
    cells = [[cell.split(":") for cell in line.split()] for line in text]
exec(change)
with open(target, "w") as text:
    text.writelines(" ".join(":".join(cell) for cell in row) + "\n" for row in cells)
PY
}
empty='for row in cells:
    row[:] = [["ff", "ff"] for _ in row]'
# The same map without its objects, every cell its ground alone.
edit_map "$work/ground.map" 'cells = [[[g, "ff"] for g, _ in row] for row in cells]'
# Four rows of stone with one sprite of each kind, and the cells that a tall and two large ones cover.
edit_map "$work/sprites.map" "$empty
for r in range(4):
    cells[r] = [['00', 'ff'] for _ in range(16)]
cells[3][1][1] = '01'                      # standing: a wall piece
cells[3][3][1] = '04'                      # standing: a gate post
for r in (1, 2):
    cells[r][5][1] = '20'                  # covered by the tall sprite
cells[3][5][1] = '21'                      # tall: the gatehouse
for left, code in ((7, '45'), (11, '47')): # large: corner towers 4, and 6 that sits 8 px further right
    for r in (1, 2, 3):
        for c in range(left, left + 3):
            cells[r][c][1] = '40'
    cells[3][left + 2][1] = code"
# The painter's order: the cells at a row and a column no smaller than map (1, 5), the only cells that can
# cover its wall piece, are paved with compass stars (ground 0b, which the generator never places); crates
# stand in front of it, a wall piece drawn after it but beside it, and a barrel at each end of two
# neighbouring rows, (0, 15) drawn before (1, 0).
edit_map "$work/painter.map" "$empty
for r in range(4):
    cells[r] = [['0b' if r >= 1 and c >= 5 else '00', 'ff'] for c in range(16)]
cells[1][5][1] = '01'
cells[2][6][1] = '03'
cells[2][4][1] = '02'
cells[0][15][1] = '00'
cells[1][0][1] = '00'"
# Where the ring closes: rows 1020 to 1023 and 0 to 3, row 1023's ground all drains (ground 04; the one
# other drain of these rows lies under the wall) and row 0's all compass stars.
edit_map "$work/ring.map" "cells = [row if r < 4 or r >= 1020 else [['ff', 'ff']] * 16 for r, row in enumerate(cells)]
cells[1023] = [['04', o] for _, o in cells[1023]]
cells[0] = [['0b', o] for _, o in cells[0]]"

# Frame 16 m shows map row 0 in view row m; with m = 12 the twelve rows are centred on the target,
# with m = 16 the four sprite rows, and frame 288 centres rows 1020 to 3.
# Map rows 0 to 11 alone, the rows that the page prints as text, in rows_view.
first_rows=11
rows_view=(--seed "$seed" --rows "0-$first_rows" --frame 192 --size 464x312)
draw "${rows_view[@]}" --scale 2 --out "$work/map-rows.png"
draw --map "$work/ground.map" --size 864x448 --mark points --out "$work/axes.png"
draw --map "$work/sprites.map" --frame 256 --size 352x200 --mark sprites --scale 2 --out "$work/sprites.png"
draw --map "$work/sprites.map" --frame 256 --size 352x200 --key off --scale 2 --out "$work/key-off.png"
draw --map "$work/painter.map" --frame 256 --size 352x248 --mark sprites --scale 2 --out "$work/painter.png"
draw --map "$work/ring.map" --frame 288 --size 400x280 --scale 2 --out "$work/ring.png"
draw --seed "$seed" --frame 4000 --panel on --scale 2 --out "$work/panel.png"
# The draw order: the twelve rows after 0, 4, 8, ... blits while the ground is drawn, then object by
# object up to the whole frame. Only these rows hold anything, so the ground blits are their ground cells.
ground=$(head -n $((first_rows + 1)) "$work/seed.map" | tr ' ' '\n' | grep -c -v '^ff:')
mkdir "$work/order"
order_frame() { printf '%s/order/%04d.png' "$work" "$1"; }
# Drawn a batch at a time, two at once; the frames past the first that shows the whole picture are dropped.
batch_size=8
blits=0
whole=
while [ -z "$whole" ]; do
  batch=()
  for _ in $(seq "$batch_size"); do
    batch+=("$blits")
    if [ "$blits" -lt "$ground" ]; then
      blits=$((blits + 4 < ground ? blits + 4 : ground))
    else
      blits=$((blits + 1))
    fi
  done
  for count in "${batch[@]}"; do
    while [ "$(jobs -pr | wc -l)" -ge 2 ]; do wait -n; done
    draw "${rows_view[@]}" --scale 2 --blits "$count" --out "$(order_frame "$count")" &
  done
  while [ "$(jobs -pr | wc -l)" -gt 0 ]; do wait -n; done
  for count in "${batch[@]}"; do
    if [ -n "$whole" ]; then
      rm "$(order_frame "$count")"
    else
      [ -f "$(order_frame "$count")" ] || { echo "no picture of the first $count blits" >&2; exit 1; }
      ! cmp -s "$(order_frame "$count")" "$work/map-rows.png" || whole=$count
    fi
  done
done
# The scroll: frames 192 to 208, in which the twelve rows move on by one view row, around their centre.
mkdir "$work/scroll"
draw --seed "$seed" --rows "0-$first_rows" --frame 192 --size 192x128 --scale 2 --count 17 --out "$work/scroll/frame.png"

/usr/bin/python3 - "$work" "$out" <<'PY'
import glob
import os
import sys

import numpy
from PIL import Image

work, out = sys.argv[1:]


def rgb(path):
    with Image.open(path) as picture:
        return numpy.asarray(picture.convert("RGB"))


def palette_of(frames):
    """The frames' colours, every one of them, as a palette; None when they are more than 256."""
    # As 24-bit numbers, whose order is that of the rows (red, green, blue): numpy.unique over rows of
    # three sorts a structured view a hundred times slower.
    keys = numpy.unique(numpy.concatenate([colour_keys(f.reshape(-1, 3)) for f in frames]))
    if len(keys) > 256:
        return None
    return numpy.stack([keys >> 16, keys >> 8 & 0xFF, keys & 0xFF], axis=1).astype(numpy.uint8)


def colour_keys(colours):
    wide = colours.astype(numpy.int32)
    return wide[:, 0] << 16 | wide[:, 1] << 8 | wide[:, 2]


def indexed(pixels, colours):
    indices = numpy.searchsorted(colour_keys(colours), colour_keys(pixels.reshape(-1, 3)))
    picture = Image.fromarray(indices.reshape(pixels.shape[:2]).astype(numpy.uint8), "P")
    picture.putpalette(colours.flatten().tolist())
    return picture


def still(name):
    pixels = rgb(os.path.join(work, name))
    colours = palette_of([pixels])
    picture = Image.fromarray(pixels) if colours is None else indexed(pixels, colours)
    picture.save(os.path.join(out, name), optimize=True)


def animation(name, paths, durations):
    """A looping GIF of the frames, in one shared palette so that no colour changes; frames that look the
    same as the one before are left out and its time lengthened."""
    frames, times = [], []
    for path, time in zip(paths, durations):
        pixels = rgb(path)
        if frames and numpy.array_equal(pixels, frames[-1]):
            times[-1] += time
            continue
        frames.append(pixels)
        times.append(time)
    colours = palette_of(frames)
    if colours is None:
        sys.exit(f"{name}: more than 256 colours for a GIF")
    pictures = [indexed(f, colours) for f in frames]
    pictures[0].save(os.path.join(out, name), save_all=True, append_images=pictures[1:], duration=times,
                     loop=0, optimize=False, disposal=1)


for name in ("map-rows.png", "axes.png", "sprites.png", "key-off.png", "painter.png", "ring.png", "panel.png"):
    still(name)
order = sorted(glob.glob(os.path.join(work, "order", "*.png")))
animation("draw-order.gif", order, [100] * (len(order) - 1) + [2000])
scroll = sorted(glob.glob(os.path.join(work, "scroll", "*.png")))
animation("scroll.gif", scroll, [150] * (len(scroll) - 1) + [1000])
PY

status=0
for picture in "$out"/*.png "$out"/*.gif; do
  bytes=$(stat -c %s "$picture")
  echo "$picture: $(identify -format '%wx%h' "${picture}[0]"), $(identify "$picture" | wc -l) frame(s), $bytes bytes"
  if [ "$bytes" -ge "$size_limit" ]; then
    echo "make_quarter_view_pictures.sh: $picture is over 1 MB" >&2
    status=1
  fi
done
exit "$status"
