// rwtconform [--corpus DIR] [--filter TEXT] [--expect FILE] [--only-expected]
//            [--write-passing FILE] [--out DIR] [--jobs N] [--verbose]
// Runs the corpus movies in the player module and compares their pictures
// and traces with the reference player's. Prints pass counts per category
// and every failure with a one-word cause. With --expect, exits 1 when a
// listed case (one name per line) does not pass.
#include <cairo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "ProbeHost.h"
#include "TestCase.h"
#include "core/MovieDefinition.h"

using namespace conformance;
namespace fs = std::filesystem;

namespace {

// Each test's child process is given this many seconds by alarm; a death by SIGALRM is reported as
// a timeout.
inline constexpr unsigned kTimeoutSeconds = 30;

// One test's outcome, sent from child to parent as one tab-separated line; runTest also produces
// the status unverified.
struct Verdict {
  std::string status;  // pass, fail, skip, empty
  std::string cause;   // one word
  std::string detail;
};

// Reads the whole file; a missing or unreadable file gives an empty string, which runTest treats
// as an empty expected trace.
std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Why a movie cannot be expected to match yet: what it needs beyond the timeline.
std::string missingFeature(const TestCase& test) {
  // Parses the movie without running it and reports the first flag set, in the order as3, video,
  // filters, blend, script; a parse error gives load, and a movie with none of them gives an empty
  // string.
  std::ifstream file(test.directory + "/test.swf", std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  try {
    auto movie = rwtplayer::parseMovie(data);
    const auto& f = movie->features;
    if (f.actionScript3) return "as3";
    if (f.video) return "video";
    if (f.filters) return "filters";
    if (f.blendModes) return "blend";
    if (f.actions) return "script";
  } catch (const rwtplayer::SwfError&) {
    return "load";
  }
  return {};
}

// Compares a picture with the expected PNG; empty when it matches.
std::string compareImage(const rwt::PlatformBitmap& picture, const std::string& expectedPath,
                         const std::vector<ImageCheck>& checks) {
  // A failed load still returns a surface object, so it is destroyed before returning.
  cairo_surface_t* expected = cairo_image_surface_create_from_png(expectedPath.c_str());
  if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(expected);
    return "no expected picture";
  }
  int w = cairo_image_surface_get_width(expected), h = cairo_image_surface_get_height(expected);
  // A size mismatch is reported before any pixel work, e.g. "size 550x400 expected 640x480".
  if (w != picture.width || h != picture.height) {
    cairo_surface_destroy(expected);
    return "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " expected " +
           std::to_string(w) + "x" + std::to_string(h);
  }
  const unsigned char* data = cairo_image_surface_get_data(expected);
  int stride = cairo_image_surface_get_stride(expected);
  std::vector<int> differences;
  differences.reserve(static_cast<std::size_t>(w) * h);
  int bytes = picture.bytesPerPixel();
  for (int y = 0; y < h; ++y) {
    // Cairo stores each pixel as a native 32-bit word with alpha in the top byte, premultiplied
    // for ARGB32; rows are stride bytes apart, which can exceed w*4.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    // Our bitmap is read as B, G, R at offsets 0, 1 and 2 of each pixel; its own alpha is never
    // compared.
    const std::uint8_t* ours = picture.row(y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = row[x];
      int a = p >> 24;
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // RGB24 leaves the top byte undefined, so alpha is forced to opaque.
      if (cairo_image_surface_get_format(expected) == CAIRO_FORMAT_RGB24) a = 255;
      // Brings the expected colour back to straight alpha, e.g. premultiplied r = 64 with a = 128
      // becomes 64*255/128 = 127.
      if (a > 0 && a < 255) {  // un-premultiply
        r = r * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      }
      // A pixel's difference is its largest channel difference, with expected alpha counted by its
      // distance from opaque because our picture is taken as opaque.
      int diff = std::max({std::abs(r - ours[bytes * x + 2]), std::abs(g - ours[bytes * x + 1]),
                           std::abs(b - ours[bytes * x]), std::abs(a - 255)});
      differences.push_back(diff);
    }
  }
  cairo_surface_destroy(expected);
  // Every check must hold and the first that fails sets the message, e.g. tolerance 2 with 10
  // outliers allowed fails on 11 pixels that differ by 3. An empty check list always matches.
  for (const ImageCheck& check : checks) {
    long outliers = std::count_if(differences.begin(), differences.end(), [&](int d) { return d > check.tolerance; });
    if (outliers > check.maxOutliers)
      return std::to_string(outliers) + " pixels beyond " + std::to_string(check.tolerance) + " (allowed " +
             std::to_string(check.maxOutliers) + ")";
  }
  return {};
}

// Runs one test in this process and classifies it; runIsolated calls it in a forked child.
Verdict runTest(probe::ProbeHost& host, const TestCase& test, const std::string& outDir) {
  if (test.ignored) return {"skip", "ignored", ""};
  // Only pictures taken at the end of the run (trigger 0) count here; triggered pictures are not
  // compared.
  bool hasImage = false;
  for (const ImageComparison& image : test.images)
    if (image.trigger == 0) hasImage = true;
  // Trailing line breaks are stripped from both traces, so a final newline never decides the
  // comparison.
  std::string expectedTrace = readText(test.directory + "/output.txt");
  while (!expectedTrace.empty() && (expectedTrace.back() == '\n' || expectedTrace.back() == '\r')) expectedTrace.pop_back();

  probe::RunOptions options;
  options.ticks = test.ticks;
  options.tickMs = test.tickMs;
  options.playLastFrameTime = true;
  // Quality 0 matches references recorded without anti-aliasing.
  options.quality = test.lowQuality ? 0 : 1;
  if (test.viewportWidth > 0 && test.viewportHeight > 0) {
    options.width = test.viewportWidth;
    options.height = test.viewportHeight;
  }
  // When the first end-of-run picture's PNG can be read, its size overrides the viewport, so the
  // drawn picture has the size compareImage requires.
  for (const ImageComparison& image : test.images) {
    if (image.trigger != 0) continue;
    cairo_surface_t* expected =
        cairo_image_surface_create_from_png((test.directory + "/" + image.name + ".expected.png").c_str());
    if (cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS) {
      options.width = cairo_image_surface_get_width(expected);
      options.height = cairo_image_surface_get_height(expected);
    }
    cairo_surface_destroy(expected);
    break;
  }
  probe::RunResult result = host.run(test.directory + "/test.swf", options);
  if (!result.loaded) return {"fail", "load", result.error};
  std::string trace;
  for (const std::string& line : result.traces) trace += line + "\n";
  while (!trace.empty() && trace.back() == '\n') trace.pop_back();
  // With --out, the picture and trace go under outDir with the test name's slashes turned into
  // underscores, e.g. visual_simple_shapes_layers.png; the replace starts after outDir's own
  // separator so outDir's path is kept.
  if (!outDir.empty()) {
    std::string base = outDir + "/" + test.name;
    std::replace(base.begin() + static_cast<std::ptrdiff_t>(outDir.size()) + 1, base.end(), '/', '_');
    probe::writePng(result.picture, base + ".png");
    std::ofstream(base + ".txt") << trace;
  }
  std::string problem;
  std::string cause;
  // The first failing picture sets the problem, and the trace is compared only when every picture
  // matched, so the cause is either image or trace, never both.
  for (const ImageComparison& image : test.images) {
    if (image.trigger != 0) continue;
    std::string mismatch = compareImage(result.picture, test.directory + "/" + image.name + ".expected.png", image.checks);
    if (!mismatch.empty()) {
      problem = image.name + ": " + mismatch;
      cause = "image";
      break;
    }
  }
  if (problem.empty() && trace != expectedTrace) {
    problem = "trace differs (" + std::to_string(result.traces.size()) + " lines)";
    cause = "trace";
  }
  if (problem.empty()) {
    // A test with neither an end-of-run picture nor an expected trace would pass with nothing
    // checked, so it is reported as empty instead.
    if (!hasImage && expectedTrace.empty()) return {"empty", "", "nothing to compare"};
    // A movie whose ActionScript 3 never ran matches only by chance.
    if (missingFeature(test) == "as3") return {"unverified", "as3", "matches without its ActionScript 3"};
    return {"pass", "", ""};
  }
  // A failure is blamed on a feature the movie uses, when there is one, ahead of the image or
  // trace cause.
  std::string missing = missingFeature(test);
  return {"fail", missing.empty() ? cause : missing, problem};
}

// Runs one test in a child process, so a crash or hang costs only that test.
Verdict runIsolated(probe::ProbeHost& host, const TestCase& test, const std::string& outDir) {
  // The child writes its verdict to the pipe and leaves with _exit, skipping destructors and exit
  // handlers; the parent reads to end of file, then reaps the child.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {"fail", "system", "pipe"};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    ::alarm(kTimeoutSeconds);
    Verdict verdict = runTest(host, test, outDir);
    std::string line = verdict.status + "\t" + verdict.cause + "\t" + verdict.detail + "\n";
    ssize_t written = ::write(pipeFds[1], line.data(), line.size());
    (void)written;
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal becomes a fail with the signal's name as the detail.
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    return {"fail", signal == SIGALRM ? "timeout" : "crash", ::strsignal(signal)};
  }
  // The line is split at its first two tabs; a child that exited without writing leaves status
  // empty.
  std::istringstream in(output);
  Verdict verdict;
  std::getline(in, verdict.status, '\t');
  std::getline(in, verdict.cause, '\t');
  std::getline(in, verdict.detail);
  if (verdict.status.empty()) return {"fail", "crash", "no result"};
  return verdict;
}

// One name per line with trailing blanks trimmed, so an all-blank line becomes empty. Empty lines
// and lines starting with # are skipped, duplicates collapse in the set, and a missing file gives
// an empty set.
std::set<std::string> readList(const std::string& path) {
  std::set<std::string> names;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (!line.empty() && line[0] != '#') names.insert(line);
  }
  return names;
}

}  // namespace

// The corpus comes from the build-time macro, then RWT_CORPUS_DIR, then --corpus, each overriding
// the last; the first two get /flash-suite appended, while --corpus is used as given.
int main(int argc, char** argv) {
  std::string corpus, filter, expectFile, writePassing, outDir;
  bool onlyExpected = false, verbose = false;
#ifdef RWT_CORPUS_DIR
  corpus = std::string(RWT_CORPUS_DIR) + "/flash-suite";
#endif
  if (const char* env = std::getenv("RWT_CORPUS_DIR"); env && *env) corpus = std::string(env) + "/flash-suite";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // value takes the next argument and moves i past it; a flag given last gets an empty string.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--corpus") corpus = value();
    else if (arg == "--filter") filter = value();
    else if (arg == "--expect") expectFile = value();
    else if (arg == "--only-expected") onlyExpected = true;
    else if (arg == "--write-passing") writePassing = value();
    else if (arg == "--out") outDir = value();
    else if (arg == "--verbose") verbose = true;
    else {
      // Any unrecognised argument ends the run with exit code 2.
      std::cerr << "usage: rwtconform [--corpus DIR] [--filter TEXT] [--expect FILE] [--only-expected] "
                   "[--write-passing FILE] [--out DIR] [--verbose]\n";
      return 2;
    }
  }
  if (!fs::is_directory(corpus)) {
    std::cerr << "rwtconform: no corpus at " << corpus << "\n";
    return 2;
  }
  if (!outDir.empty()) fs::create_directories(outDir);
  std::set<std::string> expected = expectFile.empty() ? std::set<std::string>{} : readList(expectFile);
  probe::ProbeHost host;
  if (!host.ok()) {
    std::cerr << "rwtconform: " << host.error() << "\n";
    return 2;
  }

  // Tallies are kept in a map keyed by category, so the table prints in category order.
  struct Tally { int pass = 0, fail = 0, known = 0, interactive = 0, empty = 0, skip = 0, unverified = 0; };
  std::map<std::string, Tally> tallies;
  std::map<std::string, int> causes;
  std::vector<std::string> passing, failures, regressions;
  // findTests returns the tests sorted by name, so the FAIL lines come out in that order.
  for (const TestCase& test : findTests(corpus)) {
    if (!filter.empty() && test.name.find(filter) == std::string::npos) continue;
    // --only-expected keeps only names in the expect list; without an --expect file no test runs.
    if (onlyExpected && !expected.count(test.name)) continue;
    Tally& tally = tallies[test.category];
    // Interactive tests are only counted, unless the expect list names them.
    if (test.interactive && !expected.count(test.name)) {
      ++tally.interactive;
      continue;
    }
    Verdict verdict = runIsolated(host, test, outDir);
    if (verbose) std::cerr << test.name << ": " << verdict.status << " " << verdict.cause << " " << verdict.detail << "\n";
    if (verdict.status == "pass") {
      ++tally.pass;
      passing.push_back(test.name);
    } else if (verdict.status == "unverified") {
      ++tally.unverified;
    } else if (verdict.status == "empty") {
      ++tally.empty;
    } else if (verdict.status == "skip") {
      ++tally.skip;
    } else if (test.knownFailure) {
      ++tally.known;
    } else {
      ++tally.fail;
      ++causes[verdict.cause];
      failures.push_back(test.name + ": " + verdict.cause + " (" + verdict.detail + ")");
    }
    // Any listed name that does not pass is a regression, whether it failed, was skipped, found
    // nothing to check or stayed unverified; any regression makes the exit code 1.
    if (expected.count(test.name) && verdict.status != "pass")
      regressions.push_back(test.name + ": " + verdict.cause + " (" + verdict.detail + ")");
  }

  std::cout << "category      pass  fail  known-failure  nothing-checked  interactive  unverified\n";
  Tally total;
  for (const auto& [category, t] : tallies) {
    std::printf("%-12s %5d %5d %14d %16d %12d %11d\n", category.c_str(), t.pass, t.fail, t.known, t.empty, t.interactive,
                t.unverified);
    total.pass += t.pass;
    total.fail += t.fail;
    total.known += t.known;
    total.empty += t.empty;
    total.interactive += t.interactive;
    total.unverified += t.unverified;
  }
  std::printf("%-12s %5d %5d %14d %16d %12d %11d\n", "total", total.pass, total.fail, total.known, total.empty,
              total.interactive, total.unverified);
  std::cout << "failure causes:";
  for (const auto& [cause, count] : causes) std::cout << " " << cause << "=" << count;
  std::cout << "\n";
  for (const std::string& failure : failures) std::cout << "FAIL " << failure << "\n";
  // The passing list can serve as a later --expect file: readList skips its # header line.
  if (!writePassing.empty()) {
    std::ofstream out(writePassing);
    out << "# Corpus cases that pass; the conformance test fails when one of them stops passing.\n";
    for (const std::string& name : passing) out << name << "\n";
  }
  if (!regressions.empty()) {
    for (const std::string& r : regressions) std::cout << "REGRESSION " << r << "\n";
    return 1;
  }
  return 0;
}
