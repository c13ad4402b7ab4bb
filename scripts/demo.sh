#!/usr/bin/env bash
# Fresh machine to a converted movie: install, build, then convert the
# project's sample movie (moving shapes and a 440 Hz tone) to MP4 with
# rwtcmdln, the way a script drives it: createtask, execute, read Interact.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
RWT="$PWD/build/bin/rwtcmdln"
OUT="$PWD/build/demo"
mkdir -p "$OUT"
cp build/bin/samples/sample.swf "$OUT/sample.swf"
TASK="$OUT/sample.tsk"
"$RWT" -cmd createtask -sf "$OUT/sample.swf" -tf "$TASK" -fmt 2
"$RWT" -cmd execute -tf "$TASK"
echo "Task file $TASK after the run:"
sed -n '/^\[Interact\]/,$p' "$TASK"
if grep -q '^Status=1' "$TASK" && [ -s "$OUT/sample.mp4" ]; then
  echo "Converted: $OUT/sample.mp4"
  ffprobe -v error -show_entries format=duration:stream=codec_name,width,height -of compact "$OUT/sample.mp4" || true
else
  echo "The conversion did not succeed (see Message above)." >&2
  exit 1
fi
