/*
 * Turns a source argument into a source record: the argument is split at its first '?' into a path
 * and a query part, a projector executable first has its appended movie copied to a temporary
 * .swf, and TSWFHeaderReader then supplies version, stage size, frame rate and frame count. The
 * constructor does the whole intake in that order, and a scope guard deletes the temporary copy
 * whether the header read succeeds, finds no movie or throws. A path returned by
 * ExtractProjectorSWF is removed by DeleteTempSWF, which also drops a ".TMP" sibling of the same
 * stem.
 */
#include "source/qvxSWFStreamReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "source/qvxSWFStreams.h"

namespace rwt {

namespace fs = std::filesystem;

std::string SplitSourcePath(const std::string& sourceArgument) {
  return sourceArgument.substr(0, sourceArgument.find('?'));
}

std::string SplitSourceVars(const std::string& sourceArgument) {
  std::size_t query = sourceArgument.find('?');
  // The '?' stays in the result, so "a.swf?x=1" gives "?x=1".
  return query == std::string::npos ? std::string() : sourceArgument.substr(query);
}

namespace {

// Only the last extension is taken, lowered byte by byte, so "Movie.EXE" and "movie.exe" both give
// ".exe". A name without a dot gives empty.
std::string lowerExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool fileExists(const std::string& path) {
  std::error_code error;
  // The error_code overload keeps a missing or unreadable path from throwing. Anything that is not
  // a regular file, a directory included, counts as absent.
  return !path.empty() && fs::is_regular_file(path, error);
}

std::ifstream openReadOnly(const std::string& path) {
  std::error_code error;
  // A directory is reported with the EISDIR system text before any stream is opened on it, so it
  // fails the same way as an unopenable file.
  if (fs::is_directory(path, error)) throw StreamOpenError(path, std::strerror(EISDIR));
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) throw StreamOpenError(path, std::strerror(errno));
  return file;
}

uint32_t readLittleEndian32(std::istream& in, std::streamoff offset) {
  // clear() is needed because the earlier seek to the end or a previous read may have set eofbit
  // or failbit, which would make this seek and read fail.
  in.clear();
  in.seekg(offset, std::ios::beg);
  unsigned char bytes[4];
  if (!in.read(reinterpret_cast<char*>(bytes), 4)) throw StreamReadError();
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
         (uint32_t{bytes[3]} << 24);
}

// Removes the extracted movie however the intake ends.
class TempMovieGuard {
 public:
  explicit TempMovieGuard(const std::string& path) : path_(path) {}
  ~TempMovieGuard() {
    if (!path_.empty()) DeleteTempSWF(path_);
  }
  TempMovieGuard(const TempMovieGuard&) = delete;
  TempMovieGuard& operator=(const TempMovieGuard&) = delete;

 private:
  std::string path_;
};

}  // namespace

int64_t SourceFileSize(const std::string& sourceArgument) {
  std::ifstream file = openReadOnly(SplitSourcePath(sourceArgument));
  file.seekg(0, std::ios::end);
  return static_cast<int64_t>(file.tellg());
}

std::string ExtractProjectorSWF(const std::string& path) {
  std::ifstream file = openReadOnly(path);
  // Any other extension returns empty without reading further.
  if (lowerExtension(path) != ".exe") return {};
  file.seekg(0, std::ios::end);
  std::streamoff size = file.tellg();
  if (size < 8) return {};
  // The trailer is the last 8 bytes: a 4-byte magic, then the 4-byte length of the movie that sits
  // right before it, both little-endian.
  if (readLittleEndian32(file, size - 8) != kProjectorTrailerMagic) return {};
  std::streamoff length = readLittleEndian32(file, size - 4);
  // The movie must lie inside the file and be long enough for a signature.
  if (length < 3 || length > size - 8) return {};
  // Example: a 1 000 000-byte file declaring a length of 400 000 puts the movie at offset 599 992,
  // ending just before the trailer.
  std::streamoff start = size - 8 - length;
  file.seekg(start, std::ios::beg);
  char signature[3];
  if (!file.read(signature, 3)) return {};
  std::string_view text(signature, 3);
  if (text != "FWS" && text != "CWS") return {};

  // mkstemps creates the file atomically under a unique name, ".swf" included.
  std::string name = (fs::temp_directory_path() / "QVXXXXXXX.swf").string();
  // A suffix length of 4 keeps ".swf" in place while the X characters before it are replaced. The
  // descriptor is closed at once and the file is reopened as a stream.
  int descriptor = mkstemps(name.data(), 4);
  if (descriptor < 0) throw StreamOpenError(name, std::strerror(errno));
  close(descriptor);
  try {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    file.seekg(start, std::ios::beg);
    std::vector<char> buffer(1 << 16);
    std::streamoff left = length;
    // The copy goes in 64 KiB pieces, so a large appended movie is never held whole in memory.
    while (left > 0) {
      std::streamsize want = static_cast<std::streamsize>(std::min<std::streamoff>(left, buffer.size()));
      if (!file.read(buffer.data(), want)) throw StreamReadError();
      if (!out.write(buffer.data(), want)) throw StreamWriteError();
      left -= want;
    }
    out.close();
    // Checking after close catches a failure to flush the last buffered bytes.
    if (!out) throw StreamWriteError();
  } catch (...) {
    // On any failure the half-written file is removed before the error propagates, so no temporary
    // is left behind.
    DeleteTempSWF(name);
    throw;
  }
  return name;
}

bool DeleteTempSWF(const std::string& path) {
  try {
    bool ok = true;
    std::error_code error;
    // Existence checks and removals use error codes and do not throw. A file that is already gone
    // counts as success.
    if (fs::exists(path, error) && !fs::remove(path, error)) ok = false;
    // replace_extension swaps the extension, so "QVXab12cd.swf" gives "QVXab12cd.TMP" in the same
    // folder.
    std::string sibling = fs::path(path).replace_extension(".TMP").string();
    if (fs::exists(sibling, error) && !fs::remove(sibling, error)) ok = false;
    return ok;
  } catch (...) {
    return false;
  }
}

TqvxSWFStreamReader::TqvxSWFStreamReader(const std::string& sourceArgument) {
  std::string path = SplitSourcePath(sourceArgument);
  // A missing file returns before any field is set, so the record stays empty with FileFormat 0
  // rather than 5.
  if (!fileExists(path)) return;

  bool isExe = lowerExtension(path) == ".exe";
  if (isExe) path = ExtractProjectorSWF(path);
  // For a projector without a movie the path is empty. The guard then holds nothing, and the
  // header reader below comes out invalid.
  TempMovieGuard tempMovie(isExe ? path : std::string());

  TSWFHeaderReader header(path);
  valid_ = header.Valid();
  if (!valid_) {
    info_.FileFormat = skInvalid;
    return;
  }
  info_.FileName = SplitSourcePath(sourceArgument);
  info_.FileVars = SplitSourceVars(sourceArgument);
  // This measures the original argument's file, so for a projector it is the executable's size,
  // not the extracted movie's.
  info_.FileSize = static_cast<int32_t>(SourceFileSize(sourceArgument));
  // Compressed adds 1 and projector adds 2, matching TqvxSourceKind: a CWS movie inside an .exe
  // gives 3, skCompressedExeSWF.
  info_.FileFormat = static_cast<uint8_t>((header.Compressed() ? 1 : 0) + (isExe ? 2 : 0));
  info_.Version = header.Version();
  // RECT values are in twips, 20 per pixel: a stage from 0 to 8000 twips gives 400 pixels, and
  // integer division drops any fraction.
  info_.Width = header.StageWidthTwips() / 20;
  info_.Height = header.StageHeightTwips() / 20;
  info_.FPS = header.FrameRate();
  // FPS is the 8.8 header rate as a float, so 0x1800 gives 24.0, and a one-frame movie then lasts
  // about 0.042 s.
  info_.FramesCount = header.FrameCount();
  // A movie that declares 0 frames per second has no duration to speak of;
  // 0 keeps the record (and the task file) free of an infinite value.
  info_.Duration = info_.FPS > 0 ? static_cast<double>(info_.FramesCount) / static_cast<double>(info_.FPS) : 0.0;
}

}  // namespace rwt
