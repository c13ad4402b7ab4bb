/*
 * Keeps an INI file in memory as an ordered list of sections, each holding its raw text lines, and
 * reads and writes typed values against it. The constructor loads the whole file once. After that,
 * reads and writes work only on the in-memory lines: sections are found by a search that starts at
 * the last section hit, and keys by the text before the first '=' on a line. A write sets the
 * modified flag only when a line's text really changes. UpdateFile, which the destructor also
 * runs, rewrites the whole file only while that flag is set, and integer, bool, float and hex
 * values all pass through the string reader and writer.
 */
#include "task/IniStore.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/FloatText.h"

namespace rwt {

namespace {

// Only A to Z are folded, so names match case-insensitively for ASCII letters and byte for byte
// otherwise.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

// The leading blank is part of the mark, so "a//b" stays one value while "a //b" has a comment.
constexpr std::string_view kCommentMark = " //";

// Blanks and control characters at both ends, as the value of a commented line loses them.
std::string trimControl(std::string_view text) {
  // Any byte at or below the space, taken as unsigned, counts as blank, so tabs and line breaks go
  // too; an all-blank text gives an empty string.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// Takes bare hex digits with no sign or prefix, and fails on empty text or past 32 bits. The bits
// are then read as signed, so "FFFFFFFF" gives -1, "100000000" fails and "0000000FF" passes.
bool parseHexDigits(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  uint64_t accumulated = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    accumulated = accumulated * 16 + static_cast<uint64_t>(digit);
    if (accumulated > 0xFFFFFFFFull) return false;
  }
  value = static_cast<int32_t>(static_cast<uint32_t>(accumulated));
  return true;
}

// Gives eight upper-case digits of the unsigned bit pattern, so -1 becomes "FFFFFFFF" and 255
// becomes "000000FF".
std::string hex8(int32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(value));
  return text;
}

}  // namespace

bool parseIniInteger(std::string_view text, int32_t& value) {
  // A "0x" prefix is only seen at the very start, before any blank or sign.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return parseHexDigits(text.substr(2), value);
  }
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && text[i] == '$') {
    int32_t magnitude = 0;
    if (!parseHexDigits(text.substr(i + 1), magnitude)) return false;
    // A sign before "$" negates with unsigned wrap, so "-$1" gives -1.
    value = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(magnitude)) : magnitude;
    return true;
  }
  // Text that is empty, all blanks or only a sign is rejected rather than read as zero.
  if (i == text.size()) return false;
  int64_t accumulated = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    accumulated = accumulated * 10 + (c - '0');
    // The limit is one past the largest positive value, so "-2147483648" still fits once negated,
    // while "2147483648" passes here and is rejected after the sign step. Trailing blanks fail as
    // non-digits.
    if (accumulated > 2147483648LL) return false;
  }
  if (negative) accumulated = -accumulated;
  if (accumulated > 2147483647LL) return false;
  value = static_cast<int32_t>(accumulated);
  return true;
}

// Loading runs here, so an unreadable file throws IniFileError out of the constructor.
TIniStore::TIniStore(std::string fileName) : fileName_(std::move(fileName)) { load(); }

TIniStore::~TIniStore() {
  try {
    UpdateFile();
  } catch (...) {
    // A destructor must not throw; callers that care call UpdateFile themselves.
  }
}

void TIniStore::load() {
  // Every field is reset first, so the store holds only what this read finds.
  sections_.clear();
  modified_ = false;
  lastSectionFound_ = 0;
  if (fileName_.empty()) return;
  std::error_code error;
  // A missing file, or one whose existence cannot be checked, leaves an empty store without error.
  if (!std::filesystem::exists(fileName_, error)) return;

  std::ifstream in(fileName_, std::ios::binary);
  if (!in) throw IniFileError("Cannot open file \"" + fileName_ + "\"");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IniFileError("Cannot read file \"" + fileName_ + "\"");
  // Everything from the first 0x1A byte on is ignored.
  size_t endOfFile = content.find('\x1A');
  if (endOfFile != std::string::npos) content.resize(endOfFile);

  std::vector<Section> loaded;
  size_t pos = 0;
  while (pos < content.size()) {
    // Lines end at CR, LF or a CR LF pair. The pair is consumed as one break, so it does not leave
    // an empty line.
    size_t lineEnd = content.find_first_of("\r\n", pos);
    if (lineEnd == std::string::npos) lineEnd = content.size();
    std::string line = content.substr(pos, lineEnd - pos);
    if (lineEnd == content.size()) {
      pos = lineEnd;
    } else if (content[lineEnd] == '\r' && lineEnd + 1 < content.size() && content[lineEnd + 1] == '\n') {
      pos = lineEnd + 2;
    } else {
      pos = lineEnd + 1;
    }
    if (line.empty()) continue;
    // A header needs '[' first and ']' last with nothing around them, and its name is kept
    // untrimmed: " [A]" is a plain line and "[ A ]" names " A ".
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      loaded.push_back(Section{line.substr(1, line.size() - 2), {}});
    } else if (!loaded.empty()) {
      loaded.back().lines.push_back(std::move(line));
    }
    // Lines before the first header belong to no section and are dropped.
  }

  // Repeated sections: the first block of a name is kept, later ones are discarded.
  for (Section& section : loaded) {
    bool duplicate = false;
    for (const Section& kept : sections_) {
      if (equalsIgnoreCase(kept.name, section.name)) duplicate = true;
    }
    if (duplicate) {
      // Setting the flag makes the next UpdateFile rewrite the file without the dropped blocks.
      modified_ = true;
    } else {
      sections_.push_back(std::move(section));
    }
  }
}

// The search wraps round from the section found last, so with sections A, B, C and B found last,
// the order is B, C, A. An empty list skips the loop, so the modulo never sees zero.
TIniStore::Section* TIniStore::findSection(std::string_view name) {
  size_t count = sections_.size();
  for (size_t step = 0; step < count; ++step) {
    size_t index = (lastSectionFound_ + step) % count;
    if (equalsIgnoreCase(sections_[index].name, name)) {
      lastSectionFound_ = index;
      return &sections_[index];
    }
  }
  return nullptr;
}

std::string* TIniStore::findKeyLine(Section& section, std::string_view key) {
  // The first line whose text before its first '=' equals the key wins. Lines without '=' never
  // match, and "Key =" does not match "Key" because nothing is trimmed.
  for (std::string& line : section.lines) {
    size_t equals = line.find('=');
    if (equals != std::string::npos && equalsIgnoreCase(std::string_view(line).substr(0, equals), key)) {
      return &line;
    }
  }
  return nullptr;
}

bool TIniStore::sectionExists(std::string_view section) { return findSection(section) != nullptr; }

// Clearing leaves the modified flag alone, so it reaches the disk only once a later write sets the
// flag.
void TIniStore::ClearAllSections() {
  sections_.clear();
  lastSectionFound_ = 0;
}

void TIniStore::RemoveSection(std::string_view section) {
  Section* found = findSection(section);
  if (found == nullptr) return;
  sections_.erase(sections_.begin() + (found - sections_.data()));
  // Sections behind the erased one have moved down, so the search hint starts over at the front.
  lastSectionFound_ = 0;
  modified_ = true;
}

void TIniStore::UpdateFile() {
  // On success the flag is cleared; on failure it stays set and IniFileError is thrown.
  if (!modified_ || fileName_.empty()) return;
  std::string text;
  for (const Section& section : sections_) {
    // A header read with no lines under it disappears on the next rewrite.
    if (section.lines.empty()) continue;
    text += "[" + section.name + "]\n";
    for (const std::string& line : section.lines) text += line + "\n";
    text += "\n";
  }

  // Written beside the file and renamed over it, so a reader in another
  // process never sees half a file and a failed write leaves the old one whole.
  std::string temporary = fileName_ + ".tmp" + std::to_string(getpid());
  {
    // The process id in the name keeps two processes that save the same file from sharing one
    // temporary file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      out << text;
      out.close();
      if (out) {
        std::error_code error;
        std::filesystem::rename(temporary, fileName_, error);
        if (!error) {
          modified_ = false;
          return;
        }
      }
    }
    // Reached on any failure of the temporary route; the temporary file goes, errors ignored,
    // before the in-place write.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  // The folder may refuse new files while the file itself is writable.
  std::ofstream out(fileName_, std::ios::binary | std::ios::trunc);
  if (!out) throw IniFileError("Cannot create file \"" + fileName_ + "\"");
  out << text;
  out.close();
  if (!out) throw IniFileError("Cannot write file \"" + fileName_ + "\"");
  modified_ = false;
}

std::string TIniStore::ReadString(std::string_view section, std::string_view key,
                                  const std::string& defaultValue) {
  Section* found = findSection(section);
  if (found == nullptr) return defaultValue;
  const std::string* line = findKeyLine(*found, key);
  if (line == nullptr) return defaultValue;
  // The value is everything after the first '=', so later '=' signs belong to it.
  std::string_view value = std::string_view(*line).substr(line->find('=') + 1);
  size_t comment = value.find(kCommentMark);
  // Only a value with a comment is trimmed: "Key= 5 // n" gives "5", but "Key= 5 " gives " 5 ".
  if (comment != std::string_view::npos) return trimControl(value.substr(0, comment));
  return std::string(value);
}

int32_t TIniStore::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) {
  // A missing key reads as empty text, which the parser rejects, so the default comes back; the
  // same happens for any text that is not a whole integer.
  std::string text = ReadString(section, key, "");
  int32_t value = 0;
  return parseIniInteger(text, value) ? value : defaultValue;
}

bool TIniStore::ReadBool(std::string_view section, std::string_view key, bool defaultValue) {
  // Any non-zero integer is true; text such as "true" does not parse and gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniStore::ReadFloat(std::string_view section, std::string_view key, double defaultValue) {
  std::string text = ReadString(section, key, "");
  if (text.empty()) return defaultValue;
  return parseFloat(text).value_or(defaultValue);
}

void TIniStore::WriteString(std::string_view section, std::string_view key, const std::string& value) {
  if (key.empty()) {
    if (!section.empty() || !value.empty()) {
      RemoveSection(section);
    } else {
      UpdateFile();
    }
    return;
  }
  std::string newLine = std::string(key) + "=" + value;
  Section* found = findSection(section);
  if (found == nullptr) {
    // A new section goes at the end and becomes the search hint, so a new file lists sections in
    // the order they were first written.
    sections_.push_back(Section{std::string(section), {}});
    lastSectionFound_ = sections_.size() - 1;
    found = &sections_.back();
  }
  std::string* line = findKeyLine(*found, key);
  if (line == nullptr) {
    found->lines.push_back(std::move(newLine));
    modified_ = true;
    return;
  }
  // The old line's trailing comment carries over: "Width=640 // px" written with 800 becomes
  // "Width=800 // px".
  size_t comment = line->find(kCommentMark);
  if (comment != std::string::npos) newLine += line->substr(comment);
  // Writing identical text leaves the flag unset, so UpdateFile skips the disk.
  if (newLine != *line) {
    *line = std::move(newLine);
    modified_ = true;
  }
}

void TIniStore::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniStore::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniStore::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, formatFloat(value));
}

int32_t THexIniStore::ReadHex(std::string_view section, std::string_view key, int32_t defaultValue) {
  // The default goes in as eight hex digits so a missing key parses back to it. A present value
  // must be bare hex digits, so "$FF" or "0xFF" throws.
  std::string text = ReadString(section, key, hex8(defaultValue));
  int32_t value = 0;
  if (!parseHexDigits(text, value)) {
    throw ConversionError("'$" + text + "' is not a valid integer value");
  }
  return value;
}

void THexIniStore::WriteHex(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, hex8(value));
}

}  // namespace rwt
