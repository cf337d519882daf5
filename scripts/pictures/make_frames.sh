#!/usr/bin/env bash
# Makes docs/quarter-view-seed12345-frame0.png and -frame4000.png: two frames of seed 12345's map as
# q47-render draws them, the first at the map's start and one deep into the scroll.
# Usage: scripts/pictures/make_frames.sh [BUILD_FOLDER]   (default: build; q47-render is built there if missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
seed=12345

render=$build/tools/q47-render
if [ ! -x "$render" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" --target q47-render -j2 >/dev/null
fi
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
for frame in 0 4000; do
  "$render" --seed "$seed" --frame "$frame" --data "$root/data" --out "$frames/frame$frame.png"
  # A frame has far fewer than 256 colours: as a palette PNG it is the same picture in half the bytes.
  /usr/bin/python3 - "$frames/frame$frame.png" "$root/docs/quarter-view-seed$seed-frame$frame.png" <<'PY'
import sys
import numpy
from PIL import Image
with Image.open(sys.argv[1]) as frame:
    pixels = numpy.asarray(frame.convert("RGB"))
# Every colour of the frame is in the palette, so no pixel changes.
colours, indices = numpy.unique(pixels.reshape(-1, 3), axis=0, return_inverse=True)
if len(colours) > 256:
    sys.exit(f"{sys.argv[1]}: {len(colours)} colours do not fit a palette")
picture = Image.fromarray(indices.reshape(pixels.shape[:2]).astype(numpy.uint8), "P")
picture.putpalette(colours.flatten().tolist())
picture.save(sys.argv[2], optimize=True)
PY
done
