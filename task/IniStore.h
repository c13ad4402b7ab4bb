#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rwt {

// Input or output failure while loading or writing an INI file.
class IniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that must be a number but is not (raised by ReadHex only).
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The INI store under every file the program keeps: reads a file of
// "[Section]" headers and "Key=Value" lines whole into memory, answers typed
// reads, takes typed writes and writes the whole file back only when
// something changed. Section and key names match without regard to case.
class TIniStore {
 public:
  // Loads the file; a missing file gives an empty store. An empty file name
  // gives a store that never touches the disk.
  explicit TIniStore(std::string fileName);
  // Flushes once more (UpdateFile); a failure to write is not reported here.
  virtual ~TIniStore();

  TIniStore(const TIniStore&) = delete;
  TIniStore& operator=(const TIniStore&) = delete;

  void ClearAllSections();
  void RemoveSection(std::string_view section);
  void UpdateFile();

  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue);
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue);
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& defaultValue);

  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  // An empty key removes the whole section (or, with an empty section name and
  // value too, just flushes the file).
  void WriteString(std::string_view section, std::string_view key, const std::string& value);

  bool modified() const { return modified_; }
  const std::string& fileName() const { return fileName_; }
  bool sectionExists(std::string_view section);

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };

  void load();
  Section* findSection(std::string_view name);
  static std::string* findKeyLine(Section& section, std::string_view key);

  std::string fileName_;
  std::vector<Section> sections_;
  bool modified_ = false;
  size_t lastSectionFound_ = 0;
};

// The store with hexadecimal values (colours): 8 upper-case digits, no prefix.
class THexIniStore : public TIniStore {
 public:
  using TIniStore::TIniStore;

  // Throws ConversionError when the value is present but not hexadecimal
  // (an empty value included).
  int32_t ReadHex(std::string_view section, std::string_view key, int32_t defaultValue);
  void WriteHex(std::string_view section, std::string_view key, int32_t value);
};

// Integer text as the store reads it: optional leading blanks and sign,
// decimal digits, or hexadecimal after "$" (or a leading "0x").
bool parseIniInteger(std::string_view text, int32_t& value);

}  // namespace rwt
