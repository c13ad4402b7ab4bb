#!/bin/sh
# Builds the action-record fuzz target with libFuzzer and AddressSanitizer and runs it.
# usage: run_action_fuzzer.sh SECONDS [CORPUS_SWF_DIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
seconds=${1:-600}
swfs=${2:-$src/../../../shared/corpus/flash-suite}
work=${AVM1_FUZZ_WORK:-/tmp/avm1fuzz}
mkdir -p "$work/seeds" "$work/findings" "$work/corpus"
find "$swfs" -name '*.swf' | xargs python3 "$here/extract_seeds.py" "$work/seeds"
# Build from a snapshot of the sources so that edits during the build do not mix in.
# The interpreter alone: the files that bind it to the display list stay out.
rm -rf "$work/src" && mkdir -p "$work/src/avm1/fuzz" "$work/src/swf"
cp "$src"/*.cpp "$src"/*.h "$work/src/avm1/" && cp "$src/../swf/Utf8.h" "$work/src/swf/"
rm -f "$work/src/avm1/PlayerScriptHost."* "$work/src/avm1/TextFieldProperties."*
cp "$here/ActionFuzzer.cpp" "$work/src/avm1/fuzz/"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$work/src" \
  "$work/src/avm1/fuzz/ActionFuzzer.cpp" "$work/src/avm1"/*.cpp -o "$work/avm1_action_fuzzer"
cd "$work/findings"
"$work/avm1_action_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 "$work/corpus" "$work/seeds" > "$work/fuzz.log" 2>&1 || status=$?
tail -20 "$work/fuzz.log"
exit ${status:-0}
