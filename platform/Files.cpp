/*
 * Maps handle-style file calls onto POSIX descriptors. CreateFileA turns access and disposition
 * flags into open() modes and returns a heap FileHandle as the opaque handle; ReadFile,
 * GetFileSize and CloseHandle unwrap it through handleOf. CloseHandle closes the descriptor and
 * deletes the wrapper, so the handle value is dangling afterwards. The calls report success as 1
 * and failure as 0, except CreateFileA (INVALID_HANDLE_VALUE) and GetFileSize (INVALID_FILE_SIZE).
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rwt::sys {

namespace {

struct FileHandle {
  int descriptor;
};

FileHandle* handleOf(rwtplayer::HANDLE handle) {
  // Null and INVALID_HANDLE_VALUE both count as no handle, so every caller fails instead of
  // dereferencing them.
  if (handle == nullptr || handle == rwtplayer::INVALID_HANDLE_VALUE) return nullptr;
  return static_cast<FileHandle*>(handle);
}

}  // namespace

rwtplayer::HANDLE CreateFileA(const char* name, rwtplayer::DWORD access, rwtplayer::DWORD /*share*/,
                              void* /*security*/, rwtplayer::DWORD disposition, rwtplayer::DWORD /*flags*/,
                              rwtplayer::HANDLE /*templateFile*/) {
  if (name == nullptr || *name == '\0') return rwtplayer::INVALID_HANDLE_VALUE;
  bool reads = (access & rwtplayer::GENERIC_READ) != 0;
  bool writes = (access & GENERIC_WRITE) != 0;
  // Write access alone picks O_WRONLY; with neither flag set the file is opened read-only.
  int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: mode |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: mode |= O_CREAT | O_TRUNC; break;
    case rwtplayer::OPEN_EXISTING: break;
    case OPEN_ALWAYS: mode |= O_CREAT; break;
    case TRUNCATE_EXISTING: mode |= O_TRUNC; break;
    // An unknown disposition fails before the file system is touched.
    default: return rwtplayer::INVALID_HANDLE_VALUE;
  }
  // The 0644 mode only matters when O_CREAT makes a new file; O_CLOEXEC keeps the descriptor out
  // of spawned processes.
  int descriptor = ::open(name, mode | O_CLOEXEC, 0644);
  if (descriptor < 0) return rwtplayer::INVALID_HANDLE_VALUE;
  struct stat info {};
  // open() succeeds on a directory when reading, so directories are rejected here after the fact.
  if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    return rwtplayer::INVALID_HANDLE_VALUE;
  }
  return new FileHandle{descriptor};
}

int ReadFile(rwtplayer::HANDLE file, void* buffer, rwtplayer::DWORD size, rwtplayer::DWORD* bytesRead,
             void* /*overlapped*/) {
  FileHandle* handle = handleOf(file);
  // Cleared first so every failure path reports 0 bytes read.
  if (bytesRead != nullptr) *bytesRead = 0;
  if (handle == nullptr || (buffer == nullptr && size != 0)) return 0;
  rwtplayer::DWORD total = 0;
  auto* target = static_cast<char*>(buffer);
  // read() may return fewer bytes than asked, so this loops; interrupted reads retry, and end of
  // file stops early with the partial total yet still returns 1.
  while (total < size) {
    ssize_t got = ::read(handle->descriptor, target + total, size - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) break;
    total += static_cast<rwtplayer::DWORD>(got);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return 1;
}

rwtplayer::DWORD GetFileSize(rwtplayer::HANDLE file, rwtplayer::DWORD* sizeHigh) {
  FileHandle* handle = handleOf(file);
  struct stat info {};
  if (handle == nullptr || ::fstat(handle->descriptor, &info) != 0) return INVALID_FILE_SIZE;
  auto size = static_cast<unsigned long long>(info.st_size);
  // The 64-bit size is split in two: a 5 GiB file (0x140000000) gives 1 in *sizeHigh and
  // 0x40000000 as the result.
  if (sizeHigh != nullptr) *sizeHigh = static_cast<rwtplayer::DWORD>(size >> 32);
  return static_cast<rwtplayer::DWORD>(size);
}

int CloseHandle(rwtplayer::HANDLE handle) {
  FileHandle* file = handleOf(handle);
  if (file == nullptr) return 0;
  ::close(file->descriptor);
  delete file;
  return 1;
}

}  // namespace rwt::sys
