#pragma once
#include <cstdint>
#include <string>

#include "source/qvxFlashFileInfo.h"

namespace rwt {

// Reads the facts of an SWF source: a movie file, or a projector executable
// with a movie appended. The argument may carry a query part from its first
// '?' on, which ends up in FileVars.
class TqvxSWFStreamReader {
 public:
  // Does the whole intake. A missing file leaves the reader invalid with an
  // empty record; an unknown signature or a projector without a movie leaves
  // it invalid with FileFormat 5. Errors opening or reading an existing file
  // propagate (StreamError and its kinds).
  explicit TqvxSWFStreamReader(const std::string& sourceArgument);

  bool Valid() const { return valid_; }
  const TqvxFlashFileInfo& Info() const { return info_; }
  void CopyInfo(TqvxFlashFileInfo& destination) const { destination = info_; }

 private:
  TqvxFlashFileInfo info_;
  bool valid_ = false;
};

// The text before the first '?' (the whole argument when there is none).
std::string SplitSourcePath(const std::string& sourceArgument);
// The text from the first '?' on, or empty.
std::string SplitSourceVars(const std::string& sourceArgument);
// Size of the file named by the argument's path part; throws StreamOpenError.
int64_t SourceFileSize(const std::string& sourceArgument);

// Magic of the 8-byte trailer that ends a projector executable.
constexpr uint32_t kProjectorTrailerMagic = 0xFA123456;

// Copies the movie appended to a projector executable (extension ".exe", any
// case) into a new temporary ".swf" file and returns its path; empty when the
// file is no projector or its movie does not start with FWS or CWS.
std::string ExtractProjectorSWF(const std::string& path);
// Deletes the file and its ".TMP" sibling; false when anything failed.
bool DeleteTempSWF(const std::string& path);

}  // namespace rwt
