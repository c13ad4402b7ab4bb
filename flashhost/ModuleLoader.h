#pragma once
// Maps the player module from bytes in memory and binds its imports.
//
// The bytes go into an anonymous memory file that the system's dynamic loader
// maps; the module's import table ("ImportTable", a null-terminated list of
// name and slot) is then bound by this loader: the import resolver first, by
// exact name, else the platform function of that name. Then DllMain runs with
// "attach"; destruction runs it with "detach" and unmaps the module.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rwt {

class ModuleLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDLLLoader {
 public:
  // Raises ModuleLoadError when the bytes cannot be mapped.
  explicit TDLLLoader(const std::vector<std::uint8_t>& image);
  virtual ~TDLLLoader();
  TDLLLoader(const TDLLLoader&) = delete;
  TDLLLoader& operator=(const TDLLLoader&) = delete;

  // Exact, case-sensitive; nullptr when there is no such export.
  void* FindExport(const std::string& name) const;
  // The names the module imports, and those that stayed unbound (no
  // replacement and no platform function).
  const std::vector<std::string>& ImportNames() const { return importNames_; }
  const std::vector<std::string>& UnboundImports() const { return unbound_; }

 protected:
  // Two-step construction: derived loaders must be complete before the
  // imports are resolved, so the constructor of the derived class calls this.
  struct Deferred {};
  TDLLLoader(const std::vector<std::uint8_t>& image, Deferred);
  void Start();
  // A replacement for an import, or nullptr. The base class has none.
  virtual void* ResolveImport(const std::string& name);

 private:
  void map(const std::vector<std::uint8_t>& image);
  void* handle_ = nullptr;
  int file_ = -1;
  bool attached_ = false;
  std::vector<std::string> importNames_;
  std::vector<std::string> unbound_;
};

// The loader of the player module: its imports are bound to the interception's
// replacements where there is one.
class TPlayerModuleLoader : public TDLLLoader {
 public:
  explicit TPlayerModuleLoader(const std::vector<std::uint8_t>& image);

 protected:
  void* ResolveImport(const std::string& name) override;
};

}  // namespace rwt
