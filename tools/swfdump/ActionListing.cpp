/*
 * Turns a buffer of action records into a text listing, one line per record with its byte offset,
 * name and decoded operands. listActions walks the records in stream order. Each record is a
 * one-byte opcode; opcodes 0x80 and above are followed by a two-byte little-endian length and that
 * many operand bytes, which a Fields cursor reads without going past the record. A ConstantPool
 * record fills a pool that later Push operands of types 8 and 9 look up by index, so records must
 * be read in order. The walk stops at an End record or at the first record that runs past the
 * buffer.
 */
#include "ActionListing.h"

#include <cstring>
#include <map>
#include <sstream>

namespace {

// Built once on first call; an opcode missing from this table is printed as Unknown followed by
// its hex value.
const std::map<int, const char*>& actionNames() {
  static const std::map<int, const char*> names = {
      {0x00, "End"}, {0x04, "NextFrame"}, {0x05, "PrevFrame"}, {0x06, "Play"}, {0x07, "Stop"}, {0x08, "ToggleQuality"},
      {0x09, "StopSounds"}, {0x0A, "Add"}, {0x0B, "Subtract"}, {0x0C, "Multiply"}, {0x0D, "Divide"},
      {0x0E, "Equals"}, {0x0F, "Less"}, {0x10, "And"}, {0x11, "Or"}, {0x12, "Not"}, {0x13, "StringEquals"},
      {0x14, "StringLength"}, {0x15, "StringExtract"}, {0x17, "Pop"}, {0x18, "ToInteger"}, {0x1C, "GetVariable"},
      {0x1D, "SetVariable"}, {0x20, "SetTarget2"}, {0x21, "StringAdd"}, {0x22, "GetProperty"},
      {0x23, "SetProperty"}, {0x24, "CloneSprite"}, {0x25, "RemoveSprite"}, {0x26, "Trace"}, {0x27, "StartDrag"},
      {0x28, "EndDrag"}, {0x29, "StringLess"}, {0x2A, "Throw"}, {0x2B, "CastOp"}, {0x2C, "ImplementsOp"},
      {0x30, "RandomNumber"}, {0x31, "MBStringLength"}, {0x32, "CharToAscii"}, {0x33, "AsciiToChar"},
      {0x34, "GetTime"}, {0x35, "MBStringExtract"}, {0x36, "MBCharToAscii"}, {0x37, "MBAsciiToChar"},
      {0x3A, "Delete"}, {0x3B, "Delete2"}, {0x3C, "DefineLocal"}, {0x3D, "CallFunction"}, {0x3E, "Return"},
      {0x3F, "Modulo"}, {0x40, "NewObject"}, {0x41, "DefineLocal2"}, {0x42, "InitArray"}, {0x43, "InitObject"},
      {0x44, "TypeOf"}, {0x45, "TargetPath"}, {0x46, "Enumerate"}, {0x47, "Add2"}, {0x48, "Less2"},
      {0x49, "Equals2"}, {0x4A, "ToNumber"}, {0x4B, "ToString"}, {0x4C, "PushDuplicate"}, {0x4D, "StackSwap"},
      {0x4E, "GetMember"}, {0x4F, "SetMember"}, {0x50, "Increment"}, {0x51, "Decrement"}, {0x52, "CallMethod"},
      {0x53, "NewMethod"}, {0x54, "InstanceOf"}, {0x55, "Enumerate2"}, {0x60, "BitAnd"}, {0x61, "BitOr"},
      {0x62, "BitXor"}, {0x63, "BitLShift"}, {0x64, "BitRShift"}, {0x65, "BitURShift"}, {0x66, "StrictEquals"},
      {0x67, "Greater"}, {0x68, "StringGreater"}, {0x69, "Extends"}, {0x81, "GotoFrame"}, {0x83, "GetURL"},
      {0x87, "StoreRegister"}, {0x88, "ConstantPool"}, {0x8A, "WaitForFrame"}, {0x8B, "SetTarget"},
      {0x8C, "GoToLabel"}, {0x8D, "WaitForFrame2"}, {0x8E, "DefineFunction2"}, {0x8F, "Try"}, {0x94, "With"},
      {0x96, "Push"}, {0x99, "Jump"}, {0x9A, "GetURL2"}, {0x9B, "DefineFunction"}, {0x9D, "If"},
      {0x9E, "Call"}, {0x9F, "GotoFrame2"}};
  return names;
}

// Reads little-endian fields and zero-terminated strings from one record,
// never past its end.
struct Fields {
  const std::uint8_t* p;
  const std::uint8_t* end;
  bool ok() const { return p <= end; }
  // Past the record's end this yields 0, so trailing fields missing from a short record read as
  // zero instead of taking bytes from the next record.
  unsigned u8() { return p < end ? *p++ : (p++, 0u); }
  // Low byte first: the bytes 0x34 0x12 give 0x1234.
  unsigned u16() { unsigned lo = u8(); return lo | (u8() << 8); }
  std::uint32_t u32() { std::uint32_t lo = u16(); return lo | (std::uint32_t(u16()) << 16); }
  // Reads up to a zero byte or the record's end; the increment steps over the terminator, and an
  // unterminated string returns whatever bytes are left.
  std::string str() {
    std::string s;
    while (p < end && *p) s += static_cast<char>(*p++);
    ++p;
    return s;
  }
};

// Only newline and double quote are escaped; backslashes and other control characters are copied
// unchanged.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

// A Push payload is a run of values, each a type byte followed by its data. The cursor is taken by
// value, so the caller's copy is not moved.
std::string pushOperands(Fields f, const std::vector<std::string>& pool) {
  std::ostringstream out;
  while (f.p < f.end) {
    unsigned type = f.u8();
    out << " ";
    switch (type) {
      case 0: out << quoted(f.str()); break;
      // Type 1 is a 32-bit float whose bit pattern is copied out of the integer.
      case 1: { std::uint32_t bits = f.u32(); float v; std::memcpy(&v, &bits, 4); out << v << "f"; break; }
      case 2: out << "null"; break;
      case 3: out << "undefined"; break;
      case 4: out << "r" << f.u8(); break;
      case 5: out << (f.u8() ? "true" : "false"); break;
      case 6: {
        // Type 6 is a double stored as two 32-bit halves, high half first: 1.0 (bit pattern
        // 0x3FF0000000000000) arrives as 0x3FF00000 followed by 0.
        std::uint64_t hi = f.u32(), lo = f.u32();
        std::uint64_t bits = (hi << 32) | lo;
        double v;
        std::memcpy(&v, &bits, 8);
        out << v << "d";
        break;
      }
      case 7: out << static_cast<std::int32_t>(f.u32()) << "i"; break;
      case 8: case 9: {
        // Type 8 carries a one-byte pool index and type 9 a two-byte one; the text is shown only
        // when the index falls inside the pool from the latest ConstantPool.
        unsigned index = type == 8 ? f.u8() : f.u16();
        out << "c" << index;
        if (index < pool.size()) out << ":" << quoted(pool[index]);
        break;
      }
      // Without a known type the size of the remaining values cannot be known, so decoding of this
      // record stops here.
      default: out << "?type" << type; return out.str();
    }
  }
  return out.str();
}

}  // namespace

void listActions(std::ostream& out, const std::vector<std::uint8_t>& code, const std::string& indent) {
  std::vector<std::string> pool;
  std::size_t at = 0;
  while (at < code.size()) {
    std::size_t start = at;
    unsigned op = code[at++];
    std::size_t length = 0;
    // Opcodes below 0x80 have no length field and no operands.
    if (op >= 0x80) {
      // With fewer than two bytes left for the length, the offset is reported and the whole
      // listing ends.
      if (at + 2 > code.size()) { out << indent << start << ": truncated record\n"; return; }
      length = code[at] | (code[at + 1] << 8);
      at += 2;
    }
    // A payload running past the buffer ends the listing as well, with the opcode printed in
    // decimal.
    if (at + length > code.size()) { out << indent << start << ": truncated record " << op << "\n"; return; }
    Fields f{code.data() + at, code.data() + at + length};
    // The following record starts here, however many bytes the operand decoding consumed, so a
    // misread operand cannot throw the walk out of step.
    std::size_t next = at + length;
    auto name = actionNames().find(op);
    out << indent << start << ": " << (name != actionNames().end() ? name->second : "Unknown");
    if (name == actionNames().end()) out << " 0x" << std::hex << op << std::dec;
    switch (op) {
      // Bytes after End are not listed.
      case 0x00: out << "\n"; return;  // End
      case 0x81: out << " " << f.u16(); break;
      case 0x83: { std::string url = f.str(); out << " " << quoted(url) << " " << quoted(f.str()); break; }
      case 0x87: out << " r" << f.u8(); break;
      case 0x88: {
        unsigned count = f.u16();
        // A new ConstantPool replaces the previous pool entirely instead of extending it.
        pool.clear();
        // The declared count is cut short when the record runs out of bytes.
        for (unsigned i = 0; i < count && f.p < f.end; ++i) pool.push_back(f.str());
        for (std::size_t i = 0; i < pool.size(); ++i) out << " c" << i << ":" << quoted(pool[i]);
        break;
      }
      case 0x8A: { unsigned frame = f.u16(); out << " frame=" << frame << " skip=" << f.u8(); break; }
      case 0x8B: case 0x8C: out << " " << quoted(f.str()); break;
      case 0x8D: out << " skip=" << f.u8(); break;
      case 0x96: out << pushOperands(f, pool); break;
      case 0x99: case 0x9D: {
        // The branch offset is signed and relative to the next record: for a record at 10 with
        // length 2, next is 15, and an offset of -5 gives 10.
        auto offset = static_cast<std::int16_t>(f.u16());
        out << " -> " << static_cast<long>(next) + offset;
        break;
      }
      case 0x9A: out << " flags=" << f.u8(); break;
      case 0x9F: {
        unsigned flags = f.u8();
        out << (flags & 1 ? " play" : " stop");
        if (flags & 2) out << " bias=" << f.u16();
        break;
      }
      // The With body is the size bytes that follow this record, shown as next..next+size; those
      // bytes are still listed as ordinary records afterwards.
      case 0x94: { unsigned size = f.u16(); out << " body " << next << ".." << next + size; break; }
      case 0x9B: case 0x8E: {
        out << " " << quoted(f.str()) << " (";
        unsigned params = f.u16();
        unsigned registers = 0, flags = 0;
        // DefineFunction2 adds a register count and 16-bit flags before its parameters, and each
        // of its parameters is a register byte followed by a name.
        if (op == 0x8E) { registers = f.u8(); flags = f.u16(); }
        for (unsigned i = 0; i < params && f.p < f.end; ++i) {
          if (op == 0x8E) { unsigned reg = f.u8(); out << (i ? ", " : "") << "r" << reg << ":" << f.str(); }
          else out << (i ? ", " : "") << f.str();
        }
        // The code size follows the parameter list; the body starts at next and its records are
        // listed after this line in the same walk.
        unsigned size = f.u16();
        out << ")";
        if (op == 0x8E) out << " registers=" << registers << " flags=0x" << std::hex << flags << std::dec;
        out << " body " << next << ".." << next + size;
        break;
      }
      case 0x8F: {
        unsigned flags = f.u8();
        // The three blocks lie back to back from next: with next 20 and sizes 5, 3 and 2 the
        // output is try 20..25, catch ..28, finally ..30.
        unsigned trySize = f.u16(), catchSize = f.u16(), finallySize = f.u16();
        out << " flags=" << flags << " try " << next << ".." << next + trySize << " catch .." << next + trySize + catchSize
            << " finally .." << next + trySize + catchSize + finallySize;
        // Flag value 4 means the caught value goes into a register; otherwise a variable name
        // follows.
        if (flags & 4) out << " into r" << f.u8();
        else out << " into " << quoted(f.str());
        break;
      }
      default: break;
    }
    out << "\n";
    at = next;
  }
}
