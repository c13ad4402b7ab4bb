// A small assembler for action bytecode and a host that records what scripts do, for tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Host.h"
#include "avm1/Vm.h"

namespace avm1test {

// Appends encoded actions to bytes, and every builder returns *this so calls chain. A record with
// a body is written as its code byte, a 16-bit body length low byte first, then the body. A branch
// to a label not yet defined is patched when label() defines it, so every label a branch names
// must be defined before the bytes are run.
class ActionAssembler {
 public:
  // Public, so a finished assembler can be copied into a Code object or nested as another
  // assembler's body.
  std::vector<uint8_t> bytes;

  ActionAssembler& op(uint8_t code) {
    bytes.push_back(code);
    return *this;
  }
  // Only the low 16 bits of the size are written, so a body must stay under 65536 bytes.
  ActionAssembler& record(uint8_t code, const std::vector<uint8_t>& body) {
    bytes.push_back(code);
    bytes.push_back(static_cast<uint8_t>(body.size() & 0xFF));
    bytes.push_back(static_cast<uint8_t>(body.size() >> 8));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  // Type byte 0 followed by the NUL-terminated text.
  ActionAssembler& pushString(const std::string& s) { return record(0x96, str(s, 0)); }
  // Type 6, then the double's eight bytes with its two 32-bit halves swapped. On a little-endian
  // host 1.0, whose bytes are 00 00 00 00 00 00 F0 3F, is written as 00 00 F0 3F 00 00 00 00.
  ActionAssembler& pushNumber(double d) {
    std::vector<uint8_t> b{6};
    uint8_t raw[8];
    std::memcpy(raw, &d, 8);
    for (int i = 4; i < 8; ++i) b.push_back(raw[i]);
    for (int i = 0; i < 4; ++i) b.push_back(raw[i]);
    return record(0x96, b);
  }
  // Type 7, then the value low byte first. Shifting the unsigned value makes this independent of
  // host byte order; -1 gives FF FF FF FF.
  ActionAssembler& pushInt(int32_t v) {
    std::vector<uint8_t> b{7};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return record(0x96, b);
  }
  ActionAssembler& pushUndefined() { return record(0x96, {3}); }
  ActionAssembler& pushNull() { return record(0x96, {2}); }
  ActionAssembler& pushBool(bool b) { return record(0x96, {5, static_cast<uint8_t>(b)}); }
  ActionAssembler& pushRegister(uint8_t r) { return record(0x96, {4, r}); }
  ActionAssembler& pushConstant(uint8_t i) { return record(0x96, {8, i}); }
  // The entry count is 16 bits, low byte first. Each entry follows as a NUL-terminated string
  // without the type byte that str adds, which is why begin()+1 skips it.
  ActionAssembler& constantPool(const std::vector<std::string>& pool) {
    std::vector<uint8_t> b{static_cast<uint8_t>(pool.size()), static_cast<uint8_t>(pool.size() >> 8)};
    for (auto& s : pool) {
      auto e = str(s, 0);
      b.insert(b.end(), e.begin() + 1, e.end());
    }
    return record(0x88, b);
  }
  ActionAssembler& storeRegister(uint8_t r) { return record(0x87, {r}); }
  ActionAssembler& trace() { return op(0x26); }
  ActionAssembler& traceString(const std::string& s) { return pushString(s).trace(); }
  // Jumps and Ifs to a label resolved by `label`.
  ActionAssembler& jump(const std::string& to) { return branch(0x99, to); }
  ActionAssembler& ifTrue(const std::string& to) { return branch(0x9D, to); }
  // Records the position for later branches and patches every pending fixup that names this label.
  // The offset counts from the end of the two offset bytes: a fixup at 10 resolved at 20 gets 20 -
  // 12 = 8.
  ActionAssembler& label(const std::string& name) {
    labels_[name] = bytes.size();
    for (auto it = fixups_.begin(); it != fixups_.end();) {
      if (it->second == name) {
        int16_t off = static_cast<int16_t>(bytes.size() - (it->first + 2));
        bytes[it->first] = static_cast<uint8_t>(off & 0xFF);
        bytes[it->first + 1] = static_cast<uint8_t>((static_cast<uint16_t>(off) >> 8) & 0xFF);
        it = fixups_.erase(it);
      } else {
        ++it;
      }
    }
    return *this;
  }
  // DefineFunction (version 1) with a body assembled separately.
  ActionAssembler& defineFunction(const std::string& name, const std::vector<std::string>& params,
                                  const ActionAssembler& body) {
    // The name goes in without its type byte. The parameter count is 16 bits with the high byte
    // always 0, so at most 255 parameters are encoded. The size field at the end tells the reader
    // how many following bytes form the body, and the body is appended after the record rather
    // than inside it.
    auto b = str(name, 0);
    b.erase(b.begin());
    b.push_back(static_cast<uint8_t>(params.size()));
    b.push_back(0);
    for (auto& p : params) {
      auto e = str(p, 0);
      b.insert(b.end(), e.begin() + 1, e.end());
    }
    b.push_back(static_cast<uint8_t>(body.bytes.size() & 0xFF));
    b.push_back(static_cast<uint8_t>(body.bytes.size() >> 8));
    record(0x9B, b);
    bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
    return *this;
  }
  // DefineFunction2: params as (register, name).
  ActionAssembler& defineFunction2(const std::string& name, uint8_t registers, uint16_t flags,
                                   const std::vector<std::pair<uint8_t, std::string>>& params,
                                   const ActionAssembler& body) {
    // Same layout as defineFunction, with the register count and 16-bit flags added. The flags are
    // written high byte first, unlike the other 16-bit fields. Each parameter is its register byte
    // followed by its name.
    auto b = str(name, 0);
    b.erase(b.begin());
    b.push_back(static_cast<uint8_t>(params.size()));
    b.push_back(0);
    b.push_back(registers);
    b.push_back(static_cast<uint8_t>(flags >> 8));
    b.push_back(static_cast<uint8_t>(flags & 0xFF));
    for (auto& [r, p] : params) {
      b.push_back(r);
      auto e = str(p, 0);
      b.insert(b.end(), e.begin() + 1, e.end());
    }
    b.push_back(static_cast<uint8_t>(body.bytes.size() & 0xFF));
    b.push_back(static_cast<uint8_t>(body.bytes.size() >> 8));
    record(0x8E, b);
    bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
    return *this;
  }
  // try { tryBody } catch (name) { catchBody } finally { finallyBody }; empty bodies are absent.
  ActionAssembler& tryBlock(const ActionAssembler& tryBody, const std::string& catchName,
                            const ActionAssembler* catchBody, const ActionAssembler* finallyBody) {
    // Bit 0 marks a catch body and bit 1 a finally body. The three sizes follow in order, then the
    // catch name, which is written even without a catch body. The bodies are appended after the
    // record in try, catch, finally order.
    uint8_t flags = static_cast<uint8_t>((catchBody ? 1 : 0) | (finallyBody ? 2 : 0));
    std::vector<uint8_t> b{flags};
    auto put16 = [&](size_t v) {
      b.push_back(static_cast<uint8_t>(v & 0xFF));
      b.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(tryBody.bytes.size());
    put16(catchBody ? catchBody->bytes.size() : 0);
    put16(finallyBody ? finallyBody->bytes.size() : 0);
    auto e = str(catchName, 0);
    b.insert(b.end(), e.begin() + 1, e.end());
    record(0x8F, b);
    bytes.insert(bytes.end(), tryBody.bytes.begin(), tryBody.bytes.end());
    if (catchBody) bytes.insert(bytes.end(), catchBody->bytes.begin(), catchBody->bytes.end());
    if (finallyBody) bytes.insert(bytes.end(), finallyBody->bytes.begin(), finallyBody->bytes.end());
    return *this;
  }
  // The record's own body is only the block size; the block itself follows the record.
  ActionAssembler& with(const ActionAssembler& body) {
    record(0x94, {static_cast<uint8_t>(body.bytes.size() & 0xFF), static_cast<uint8_t>(body.bytes.size() >> 8)});
    bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
    return *this;
  }
  // Calls a named function with the given number of arguments already pushed (last argument first).
  ActionAssembler& callFunction(const std::string& name, int argc) {
    // Pushes the count, then the name, so the call opcode finds the name on top, the count below
    // it and the arguments under that.
    return pushInt(argc).pushString(name).op(0x3D);
  }
  ActionAssembler& callMethod(const std::string& name, int argc) {
    // Expects: args..., object on the stack; pushes argc below the object by swapping.
    return pushInt(argc).op(0x4D).pushString(name).op(0x52);
  }
  // A single zero byte, which ends an action list.
  ActionAssembler& end() { return op(0); }

 private:
  std::map<std::string, size_t> labels_;
  std::vector<std::pair<size_t, std::string>> fixups_;

  // Encodes the type byte, the raw characters and a NUL terminator; callers that need no type byte
  // drop the first element.
  static std::vector<uint8_t> str(const std::string& s, uint8_t type) {
    std::vector<uint8_t> b{type};
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
  }
  // Writes a two-byte zero placeholder. If the label is already defined, the offset is resolved
  // now and is backward: a label at 0 with offset bytes at 5 gives 0 - 7 = -7, written F9 FF.
  // Otherwise the position is queued for label().
  ActionAssembler& branch(uint8_t code, const std::string& to) {
    record(code, {0, 0});
    size_t at = bytes.size() - 2;
    auto it = labels_.find(to);
    if (it != labels_.end()) {
      int16_t off = static_cast<int16_t>(static_cast<long>(it->second) - static_cast<long>(at + 2));
      bytes[at] = static_cast<uint8_t>(off & 0xFF);
      bytes[at + 1] = static_cast<uint8_t>((static_cast<uint16_t>(off) >> 8) & 0xFF);
    } else {
      fixups_.emplace_back(at, to);
    }
    return *this;
  }
};

// Collects trace lines and FSCommands; the clock is set by the test.
class RecordingHost : public avm1::Host {
 public:
  // random always returns 0.5, so scripts that use it give repeatable output. timerMs returns now,
  // which the test sets itself.
  std::vector<std::string> traces;
  std::vector<std::pair<std::string, std::string>> commands;
  double now = 0;
  void trace(const std::string& line) override { traces.push_back(line); }
  void fsCommand(const std::string& c, const std::string& a) override { commands.emplace_back(c, a); }
  double timerMs() override { return now; }
  double random() override { return 0.5; }
};

// A machine on which tests call native built-ins directly.
struct NativeMachine {
  // host is declared before vm, so it is constructed first and already exists when vm is built on
  // it.
  explicit NativeMachine(int swfVersion = 10) : vm(host, swfVersion) {}
  RecordingHost host;
  avm1::Vm vm;
  avm1::Value global(const std::string& name) { return vm.getMember(avm1::Value(vm.global), name); }
  // Calls a global function with undefined as this.
  avm1::Value call(const std::string& fn, avm1::Args args) { return vm.call(global(fn), avm1::Value(), std::move(args)); }
  avm1::Value method(const avm1::Value& o, const std::string& name, avm1::Args args) {
    return vm.callMethod(o, name, std::move(args));
  }
  avm1::Value array(std::vector<avm1::Value> items) {
    return avm1::Value(static_cast<avm1::Object*>(vm.newArray(items)));
  }
  std::string str(const avm1::Value& v) { return vm.toString(v); }
};

// Runs assembled code as a frame script on a plain object standing in for the timeline.
inline std::vector<std::string> run(const ActionAssembler& a, int version = 10, RecordingHost* hostOut = nullptr) {
  // Without hostOut the traces come from a local host. With hostOut the caller can also inspect
  // the recorded commands afterwards.
  RecordingHost local;
  RecordingHost& host = hostOut ? *hostOut : local;
  avm1::Vm vm(host, version);
  avm1::Object* timeline = vm.newObject();
  // The plain object is set as root before the actions run.
  vm.root = timeline;
  auto code = std::make_shared<avm1::Code>();
  code->bytes = a.bytes;
  code->swfVersion = version;
  vm.runActions(code, timeline);
  // Returned by value, because local ends with the function.
  return host.traces;
}

}  // namespace avm1test
