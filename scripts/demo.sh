#!/usr/bin/env bash
# Fresh machine to a working rwtcmdln: install, build, then show a task file
# being created, changed and stopped through the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
RWT=build/bin/rwtcmdln
OUT=build/demo
mkdir -p "$OUT"
TASK="$OUT/demo.tsk"
printf '[Identifier]\nTaskFileID=Korvane Reelwright Task File\n' > "$TASK"
"$RWT" -cmd modifytask -tf "$TASK" -sec Target_GeneralSettings -key DurationOfConverting -value 5
"$RWT" -cmd stop -tf "$TASK"
echo "Task file $TASK after modifytask and stop:"
cat "$TASK"
