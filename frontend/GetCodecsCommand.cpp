#include <filesystem>
#include <string>

#include "frontend/Commands.h"
#include "mcl/Mcl.h"
#include "platform/EventLoop.h"
#include "platform/ProgramFolder.h"
#include "task/IniStore.h"

namespace rwt::commands {
namespace {

struct CodecListFormat {
  const char* format;       // the -fmt text, compared exactly
  const char* defaultFile;  // in the program folder
  int fileFormat;           // the library's file format
  const char* shortName;
};

const CodecListFormat kCodecListFormats[] = {
    {"0", "avicodecs.lst", 6, "AVI"},   {"1", "mpegcodecs.lst", 11, "MPG"}, {"2", "mpeg4codecs.lst", 22, "MP4"},
    {"3", "wmvcodecs.lst", 25, "WMV"},  {"4", "ogvcodecs.lst", 27, "OGV"},
};

// The frame the lists are made for.
constexpr int kListWidth = 320;
constexpr int kListHeight = 240;
constexpr int kListBits = 24;
constexpr std::size_t kMaxCodecName = 128;

bool folderExistsOrCreated(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

}  // namespace

// Writes the usable video codecs of one format into a codec list file.
int getCodecs(const CommandLineOptions& options) {
  const std::string format = options.format.empty() ? "0" : options.format;
  const CodecListFormat* chosen = nullptr;
  for (const CodecListFormat& candidate : kCodecListFormats)
    if (format == candidate.format) chosen = &candidate;
  if (!chosen) return 0;

  std::string listFile = options.codecListFile.empty() ? programFolder() + chosen->defaultFile : options.codecListFile;
  listFile = applyPathRule(listFile);
  if (!folderExistsOrCreated(listFile)) return 0;

  try {
    TIniStore store(listFile);
    // Emptied in memory only: without a usable codec the file stays as it was.
    store.ClearAllSections();
    MclHandle codecs = MclCodecsVideoCreate(chosen->fileFormat, kListWidth, kListHeight, kListBits);
    const int count = MclCodecsGetCount(codecs);
    int usable = 0;
    for (int index = 0; index < count; ++index) {
      std::int32_t codecId = 0;
      std::string name;
      bool isUsable = false;
      if (MclCodecsGetInfo(codecs, index, codecId, name, isUsable) == 0 && isUsable) {
        ++usable;
        const std::string section = "Codec" + std::to_string(usable);
        store.WriteInteger("General", "CodecCount", usable);
        store.WriteString("General", "FileFormat", chosen->shortName);
        store.WriteInteger(section, "CodecID", codecId);
        store.WriteString(section, "CodecName", name.substr(0, kMaxCodecName));
        store.UpdateFile();
      }
      EventLoop::main().processPendingMessages();
    }
    MclCodecsFree(codecs);
  } catch (const std::exception&) {
    // An unwritable list file writes nothing; the command still ends normally.
  }
  return 0;
}

}  // namespace rwt::commands
