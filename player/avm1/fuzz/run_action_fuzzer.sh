#!/bin/sh
# Builds the action-record fuzz target with libFuzzer and AddressSanitizer and runs it.
# usage: run_action_fuzzer.sh SECONDS [CORPUS_SWF_DIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
seconds=${1:-600}
swfs=${2:-$src/../../../shared/corpus/flash-suite}
work=${AVM1_FUZZ_WORK:-/tmp/avm1fuzz}
mkdir -p "$work/seeds" "$work/findings"
find "$swfs" -name '*.swf' | xargs python3 "$here/extract_seeds.py" "$work/seeds"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$src/.." \
  "$here/ActionFuzzer.cpp" "$src"/*.cpp -o "$work/avm1_action_fuzzer"
cd "$work/findings"
"$work/avm1_action_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 "$work/corpus" "$work/seeds" 2>&1 | tail -20
