#!/usr/bin/env bash
# Builds the movie-parser fuzzer with clang (libFuzzer, AddressSanitizer) and
# runs it over the corpus movies for a bounded time. Not part of CI.
#   tools/fuzz/run_swf_fuzzer.sh [SECONDS] [CORPUS_DIR]
# Crashes land in build-fuzz/artifacts/. Leak checks are off: fontconfig keeps its caches for the process.
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus=${2:-${RWT_CORPUS_DIR:-$root/../shared/corpus}/flash-suite}
out=$root/build-fuzz
mkdir -p "$out/seeds" "$out/work" "$out/artifacts"
# Seeds are copied into the build folder only, never into the project.
find "$corpus" -name '*.swf' -size -300k | while read -r f; do
  cp "$f" "$out/seeds/$(echo "$f" | md5sum | cut -c1-16).swf"
done
flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
includes="-I$root/player -I$root/player/include -I$root"
sources=$(ls "$root"/player/swf/*.cpp "$root"/player/core/*.cpp "$root"/player/render/*.cpp | grep -v SoundTags)
# shellcheck disable=SC2086
clang++ $flags $includes $(pkg-config --cflags cairo freetype2 fontconfig) \
  "$root/tools/fuzz/SwfFuzzer.cpp" $sources \
  $(pkg-config --libs cairo freetype2 fontconfig) -lz -ljpeg -o "$out/swf_fuzzer"
cd "$out"
export ASAN_OPTIONS=detect_leaks=0
./swf_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=400000 \
  -detect_leaks=0 -artifact_prefix=artifacts/ work seeds
