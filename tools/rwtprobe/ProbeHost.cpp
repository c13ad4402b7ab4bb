/*
 * Hosts the player module in-process with a virtual clock and a null sound device. The constructor
 * loads the module, points its import table at the host functions here (clock, timers, waveOut,
 * files, URL moniker) and runs its process-attach entry. timeDraws creates a player through the
 * module's class factory, resets the shared clock and sound, loads the movie and steps it tick by
 * tick: each later tick moves the clock, pumps the sound device so that due blocks complete, sends
 * a heartbeat and draws. Sound the mixer writes is gathered in one process-wide buffer and copied
 * into the result; writePng and writeWav save pictures and sound.
 */
#include "ProbeHost.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <condition_variable>
#include <mutex>

#include "rwtplayer/FlashPlayer.h"
#include "rwtplayer/PlayerModule.h"

namespace probe {

using namespace rwtplayer;
using rwt::com::HRESULT;

namespace {

// --- Virtual clock and null sound device (process-wide, as the imports are) ---

struct Device {
  // Set only when the device was opened with CALLBACK_FUNCTION; otherwise completions only change
  // the header flags.
  WaveOutCallback callback = nullptr;
  DWORD_PTR instance = 0;
  WAVEFORMATEX format{};
  // Blocks written but not yet played, oldest first; pumpSound and hostWaveOutReset take them from
  // the front.
  std::deque<WAVEHDR*> queue;
  // pumpSound waits for this count to grow after each completion it reports.
  std::uint64_t writes = 0;  // blocks written since the device opened
};

// Shared by the imports, the mixer thread and timeDraws, and read and written under mutex. clockMs
// is the time the player sees, audioMs how far the devices have played, and sound every byte
// written since the last reset, padded with silence up to each open.
struct HostState {
  std::recursive_mutex mutex;
  double clockMs = 0;
  double audioMs = 0;
  std::vector<Device*> devices;
  std::vector<std::uint8_t> sound;
  std::condition_variable_any written;  // a block was written to a device
};

// Built on first use and shared by the whole process, like the imports that use it.
HostState& state() {
  static HostState s;
  return s;
}

DWORD hostTimeGetTime() {
  std::lock_guard lock(state().mutex);
  // Rounds down to whole milliseconds, e.g. a clock at 83.33 ms reads as 83.
  return static_cast<DWORD>(static_cast<std::int64_t>(std::floor(state().clockMs)));
}

// A fixed date, with the hour, minute, second and millisecond of day taken from the clock;
// GetSystemTime uses this too.
void hostLocalTime(SYSTEMTIME* time) {
  std::lock_guard lock(state().mutex);
  auto ms = static_cast<std::uint32_t>(state().clockMs);
  *time = SYSTEMTIME{2024, 1, 1, 1, static_cast<WORD>(ms / 3600000 % 24), static_cast<WORD>(ms / 60000 % 60),
                     static_cast<WORD>(ms / 1000 % 60), static_cast<WORD>(ms % 1000)};
}

// Timers never fire: the id is echoed and nothing is scheduled, so only the heartbeats sent by
// timeDraws advance the player.
UINT_PTR hostSetTimer(TimerOwner, UINT_PTR id, UINT, void*) { return id; }
int hostKillTimer(TimerOwner, UINT_PTR) { return 1; }

MMRESULT hostWaveOutOpen(HWAVEOUT* handle, UINT, WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                         DWORD flags) {
  if (!handle || !format) return MMSYSERR_INVALPARAM;
  auto* device = new Device;
  device->callback = (flags & CALLBACK_FUNCTION) ? reinterpret_cast<WaveOutCallback>(callback) : nullptr;
  device->instance = instance;
  device->format = *format;
  {
    std::lock_guard lock(state().mutex);
    state().devices.push_back(device);
    // The device starts playing now: the capture is silent up to the clock's time.
    std::size_t due = static_cast<std::size_t>(std::llround(state().clockMs * 44.1)) * 4;
    if (state().sound.size() < due) state().sound.resize(due, 0);
    // Playback counts from now at the earliest, so the pump never completes blocks for time before
    // the open.
    state().audioMs = std::max(state().audioMs, state().clockMs);
  }
  *handle = reinterpret_cast<HWAVEOUT>(device);
  // WOM_OPEN is sent after the lock is released.
  if (device->callback) device->callback(*handle, WOM_OPEN, instance, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT hostPrepare(HWAVEOUT, WAVEHDR* header, UINT) {
  if (header) header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT hostUnprepare(HWAVEOUT, WAVEHDR* header, UINT) {
  if (header) header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT hostWaveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT) {
  std::lock_guard lock(state().mutex);
  auto* device = reinterpret_cast<Device*>(handle);
  if (!header || std::find(state().devices.begin(), state().devices.end(), device) == state().devices.end())
    return MMSYSERR_INVALHANDLE;
  // Only open handles are accepted; the block is marked queued, its bytes go to the capture, and a
  // pump waiting for this write is woken.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  if (header->lpData) state().sound.insert(state().sound.end(), header->lpData, header->lpData + header->dwBufferLength);
  device->queue.push_back(header);
  ++device->writes;
  state().written.notify_all();
  return MMSYSERR_NOERROR;
}

// Every queued block is returned as done in order, with the callbacks made outside the lock; their
// bytes stay in the capture and audioMs is unchanged.
MMRESULT hostWaveOutReset(HWAVEOUT handle) {
  std::vector<WAVEHDR*> done;
  Device* device = reinterpret_cast<Device*>(handle);
  {
    std::lock_guard lock(state().mutex);
    if (std::find(state().devices.begin(), state().devices.end(), device) == state().devices.end())
      return MMSYSERR_INVALHANDLE;
    done.assign(device->queue.begin(), device->queue.end());
    device->queue.clear();
  }
  for (WAVEHDR* header : done) {
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (device->callback) device->callback(handle, WOM_DONE, device->instance, reinterpret_cast<DWORD_PTR>(header), 0);
  }
  return MMSYSERR_NOERROR;
}

// Waking waiters lets a pump waiting on this device stop at once; the WOM_CLOSE callback runs
// outside the lock, and then the device is freed.
MMRESULT hostWaveOutClose(HWAVEOUT handle) {
  Device* device = reinterpret_cast<Device*>(handle);
  {
    std::lock_guard lock(state().mutex);
    auto found = std::find(state().devices.begin(), state().devices.end(), device);
    if (found == state().devices.end()) return MMSYSERR_INVALHANDLE;
    state().devices.erase(found);
    state().written.notify_all();
  }
  if (device->callback) device->callback(handle, WOM_CLOSE, device->instance, 0, 0);
  delete device;
  return MMSYSERR_NOERROR;
}

// Callers hold the mutex.
bool deviceOpen(Device* device) {
  return std::find(state().devices.begin(), state().devices.end(), device) != state().devices.end();
}

// Plays queued blocks (oldest first, one device after the other) as a device
// would by the clock's time: every block that ends by then. Each completion
// lets the mixer write its next block on its own thread; the pump waits for
// that write, so the block that is playing at the clock's time has been
// mixed before the frame due then runs (its sound is heard from the next
// block, as on a real device).
void pumpSound() {
  using namespace std::chrono_literals;
  // The guard caps how many blocks one pump can complete.
  for (int guard = 0; guard < 100000; ++guard) {
    Device* device = nullptr;
    WAVEHDR* header = nullptr;
    std::uint64_t writesBefore = 0;
    {
      std::lock_guard lock(state().mutex);
      for (Device* d : state().devices)
        if (!d->queue.empty()) {
          device = d;
          break;
        }
      if (!device) return;
      header = device->queue.front();
      // Block length in ms from its bytes: 4096 bytes at 4 bytes a frame and 44100 Hz last
      // 1024/44.1 = 23.2 ms. A zero block align counts as 4 and a zero rate as 44100.
      unsigned frameBytes = std::max(1u, device->format.nBlockAlign ? device->format.nBlockAlign : 4u);
      double rate = device->format.nSamplesPerSec ? device->format.nSamplesPerSec : 44100;
      double blockMs = header->dwBufferLength / frameBytes * 1000.0 / rate;
      // A block that would end after the clock stays queued; the 1e-6 slack lets a block that ends
      // exactly on the clock complete despite rounding.
      if (state().audioMs + blockMs > state().clockMs + 1e-6) return;
      device->queue.pop_front();
      state().audioMs += blockMs;
      writesBefore = device->writes;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (device->callback)
      device->callback(reinterpret_cast<HWAVEOUT>(device), WOM_DONE, device->instance, reinterpret_cast<DWORD_PTR>(header), 0);
    std::unique_lock lock(state().mutex);
    // Waits up to a second for the mixer's next write or the device's close, so a mixer that
    // writes nothing costs at most that second per block.
    state().written.wait_for(lock, 1s, [&] { return !deviceOpen(device) || device->writes > writesBefore; });
  }
}

// --- Files --------------------------------------------------------------------

HANDLE hostCreateFileA(const char* name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  // Files open read-only, whatever access is asked.
  if (!name) return INVALID_HANDLE_VALUE;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  // Handles are fd+1 so that fd 0 does not become a null handle; fdOf takes the 1 back off.
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

int fdOf(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1); }

// Returns nonzero on success, including at end of file with zero bytes read.
int hostReadFile(HANDLE file, void* buffer, DWORD size, DWORD* bytesRead, void*) {
  ssize_t got = ::read(fdOf(file), buffer, size);
  if (bytesRead) *bytesRead = got > 0 ? static_cast<DWORD>(got) : 0;
  return got >= 0;
}

// Size comes from seeking to the end and back to the current position; the high word gets the top
// 32 bits.
DWORD hostGetFileSize(HANDLE file, DWORD* high) {
  off_t here = ::lseek(fdOf(file), 0, SEEK_CUR);
  off_t end = ::lseek(fdOf(file), 0, SEEK_END);
  ::lseek(fdOf(file), here, SEEK_SET);
  if (high) *high = static_cast<DWORD>(static_cast<std::uint64_t>(end) >> 32);
  return static_cast<DWORD>(end);
}

int hostCloseHandle(HANDLE handle) { return ::close(fdOf(handle)) == 0; }

HRESULT hostCreateURLMoniker(rwt::com::IMoniker*, const char*, rwt::com::IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return rwt::com::MK_E_NOSTORAGE;  // the probe serves files only
}

struct NamedFunction {
  const char* name;
  void* function;
};

// Matched by name against the module's import table. GetTickCount shares the millisecond clock
// with timeGetTime, and GetSystemTime shares GetLocalTime.
const NamedFunction kHostFunctions[] = {
    {"timeGetTime", reinterpret_cast<void*>(&hostTimeGetTime)},
    {"GetTickCount", reinterpret_cast<void*>(&hostTimeGetTime)},
    {"GetLocalTime", reinterpret_cast<void*>(&hostLocalTime)},
    {"GetSystemTime", reinterpret_cast<void*>(&hostLocalTime)},
    {"SetTimer", reinterpret_cast<void*>(&hostSetTimer)},
    {"KillTimer", reinterpret_cast<void*>(&hostKillTimer)},
    {"waveOutOpen", reinterpret_cast<void*>(&hostWaveOutOpen)},
    {"waveOutPrepareHeader", reinterpret_cast<void*>(&hostPrepare)},
    {"waveOutUnprepareHeader", reinterpret_cast<void*>(&hostUnprepare)},
    {"waveOutWrite", reinterpret_cast<void*>(&hostWaveOutWrite)},
    {"waveOutReset", reinterpret_cast<void*>(&hostWaveOutReset)},
    {"waveOutClose", reinterpret_cast<void*>(&hostWaveOutClose)},
    {"CreateURLMoniker", reinterpret_cast<void*>(&hostCreateURLMoniker)},
    {"CreateFileA", reinterpret_cast<void*>(&hostCreateFileA)},
    {"ReadFile", reinterpret_cast<void*>(&hostReadFile)},
    {"GetFileSize", reinterpret_cast<void*>(&hostGetFileSize)},
    {"CloseHandle", reinterpret_cast<void*>(&hostCloseHandle)},
};

// Collects FSCommand calls and traces into the RunResult it was given, which must outlive the
// sink; each FSCommand is also logged with the tick it arrived on. QueryInterface always answers
// with no interface.
class EventSink : public rwt::com::RefCounted<IFlashEvents> {
 public:
  explicit EventSink(RunResult& result) : result_(result) {}
  HRESULT QueryInterface(const rwt::com::GUID&, void** object) override {
    *object = nullptr;
    return rwt::com::E_NOINTERFACE;
  }
  void OnReadyStateChange(std::int32_t) override {}
  void OnProgress(std::int32_t) override {}
  void FSCommand(const std::string& command, const std::string& args) override {
    result_.fsCommands.push_back(command + " " + args);
    result_.fsCommandLog.push_back(std::to_string(result_.tick) + " " + command + (args.empty() ? "" : " " + args));
  }
  void FlashCall(const std::string&) override {}
  void Trace(const std::string& line) override { result_.traces.push_back(line); }

 private:
  RunResult& result_;
};

// RWT_PLAYER_MODULE wins. Otherwise the module is sought relative to this program's own path, one
// level up then two; if neither is readable the first is returned anyway, and a bare name is used
// when the program's path is unknown.
std::string defaultModulePath() {
  if (const char* env = std::getenv("RWT_PLAYER_MODULE"); env && *env) return env;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "librwtplayer.so";
  self[n] = 0;
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  // Programs live in build/bin (tools) or build/tests/bin (tests); the module in build/lib.
  for (const char* candidate : {"/../lib/librwtplayer.so", "/../../lib/librwtplayer.so"}) {
    std::string path = dir + candidate;
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return dir + "/../lib/librwtplayer.so";
}

// Stage size and frame rate from the movie's header.
bool readHeader(const std::string& path, int& width, int& height, double& fps) {
  // Only the first 64 bytes (or up to 64 inflated bytes) are read: enough for the signature, the
  // stage rectangle and the frame rate.
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> head(64);
  file.read(reinterpret_cast<char*>(head.data()), 64);
  std::size_t got = static_cast<std::size_t>(file.gcount());
  // Needs the 8-byte header plus at least one more byte, with W and S as the second and third
  // bytes.
  if (got < 9 || head[1] != 'W' || head[2] != 'S') return false;
  std::vector<std::uint8_t> body;
  // A compressed movie is inflated from byte 8 on, reading up to 4096 packed bytes to get at most
  // 64 body bytes.
  if (head[0] == 'C') {
    file.clear();
    file.seekg(8);
    std::vector<std::uint8_t> packed(4096);
    file.read(reinterpret_cast<char*>(packed.data()), 4096);
    packed.resize(static_cast<std::size_t>(file.gcount()));
    body.resize(64);
    z_stream z{};
    inflateInit(&z);
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = body.data();
    z.avail_out = 64;
    inflate(&z, Z_SYNC_FLUSH);
    body.resize(64 - z.avail_out);
    inflateEnd(&z);
  } else if (head[0] == 'F') {
    body.assign(head.begin() + 8, head.begin() + static_cast<std::ptrdiff_t>(got));
  } else {
    return false;
  }
  if (body.empty()) return false;
  // Stage rectangle: a 5-bit field width, then four signed fields of that width in twips, most
  // significant bit first; bits past the buffer read as 0.
  unsigned bits = body[0] >> 3;
  std::size_t bitPos = 5;
  auto read = [&](unsigned n) {
    std::int64_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++bitPos) {
      std::size_t byte = bitPos / 8;
      int bit = byte < body.size() ? (body[byte] >> (7 - bitPos % 8)) & 1 : 0;
      v = (v << 1) | bit;
    }
    // Sign extension, e.g. with n = 3 the bits 111 give 7 - 8 = -1.
    if (n && (v & (std::int64_t{1} << (n - 1)))) v -= std::int64_t{1} << n;
    return v;
  };
  std::int64_t xMin = read(bits), xMax = read(bits), yMin = read(bits), yMax = read(bits);
  std::size_t next = (bitPos + 7) / 8;
  // Twips to pixels at 20 per pixel, e.g. 0..11000 gives 550.
  width = static_cast<int>((xMax - xMin) / 20);
  height = static_cast<int>((yMax - yMin) / 20);
  // The frame rate is 8.8 fixed point, low byte first, e.g. bytes 00 18 give 24.0; 12 is used when
  // those bytes are missing.
  fps = next + 1 < body.size() ? (body[next] | (body[next + 1] << 8)) / 256.0 : 12.0;
  return true;
}

}  // namespace

// Any failure leaves ok_ false with error_ set, and timeDraws then refuses to run.
ProbeHost::ProbeHost(const std::string& modulePath) {
  std::string path = modulePath.empty() ? defaultModulePath() : modulePath;
  library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    error_ = std::string("cannot load the player module: ") + ::dlerror();
    return;
  }
  auto* table = static_cast<ImportEntry*>(::dlsym(library_, kImportTableName));
  auto* dllMain = reinterpret_cast<int (*)(void*, unsigned, void*)>(::dlsym(library_, kDllMainName));
  if (!table || !dllMain || !::dlsym(library_, kDllGetClassObjectName)) {
    error_ = "the player module lacks its exports";
    return;
  }
  // The table ends at a null name. Each slot whose name matches a host function is overwritten
  // before attach, so the module reaches the host from its first call; unmatched slots are left as
  // they are.
  for (ImportEntry* entry = table; entry->name; ++entry)
    for (const NamedFunction& f : kHostFunctions)
      if (std::strcmp(f.name, entry->name) == 0) *entry->slot = f.function;
  dllMain(library_, DLL_PROCESS_ATTACH, nullptr);
  ok_ = true;
}

// Detach runs only after a successful attach; the library is not closed.
ProbeHost::~ProbeHost() {
  if (library_ && ok_) {
    auto* dllMain = reinterpret_cast<int (*)(void*, unsigned, void*)>(::dlsym(library_, kDllMainName));
    if (dllMain) dllMain(library_, DLL_PROCESS_DETACH, nullptr);
  }
  // The module stays mapped: its mixer thread may outlive the player objects.
}

// Returns the milliseconds each Draw took, one per tick, and fills result; an early error returns
// an empty list with result.error set.
std::vector<double> ProbeHost::timeDraws(const std::string& movie, const RunOptions& options, RunResult& result) {
  std::vector<double> times;
  if (!ok_) {
    result.error = error_;
    return times;
  }
  using GetClassObject = HRESULT (*)(const rwt::com::GUID&, const rwt::com::GUID&, void**);
  auto getClassObject = reinterpret_cast<GetClassObject>(::dlsym(library_, kDllGetClassObjectName));
  rwt::com::ComPtr<rwt::com::IClassFactory> factory;
  if (rwt::com::failed(getClassObject(CLSID_FlashPlayer, rwt::com::IID_IClassFactory, reinterpret_cast<void**>(factory.put())))) {
    result.error = "no class factory";
    return times;
  }
  rwt::com::ComPtr<IFlashPlayer> player;
  if (rwt::com::failed(factory->CreateInstance(nullptr, IID_IFlashPlayer, reinterpret_cast<void**>(player.put())))) {
    result.error = "no player object";
    return times;
  }
  {
    // The clock, the played time and the capture are reset for each run because they are
    // process-wide.
    std::lock_guard lock(state().mutex);
    state().clockMs = 0;
    state().audioMs = 0;
    state().sound.clear();
  }
  // A query string after ? is passed on to the player but is cut off for reading the header.
  std::string path = movie.substr(0, movie.find('?'));
  if (!readHeader(path, result.stageWidth, result.stageHeight, result.frameRate)) {
    result.error = "not a movie: " + path;
    return times;
  }
  rwt::com::ComPtr<EventSink> sink(new EventSink(result));
  player->Advise(sink.get());
  // The size from the options wins; otherwise the stage size is used, at least 1x1.
  int width = options.width > 0 ? options.width : std::max(1, result.stageWidth);
  int height = options.height > 0 ? options.height : std::max(1, result.stageHeight);
  player->Activate(width, height);
  player->put_ScaleMode(options.scaleMode);
  player->put_Quality(options.quality);
  player->put_Movie(movie);
  std::int32_t ready = 0;
  player->get_ReadyState(&ready);
  // Only ready state 4 counts as loaded; otherwise the sink is detached and the player closed.
  result.loaded = ready == 4;
  if (!result.loaded) {
    result.error = "the player did not load the movie";
    player->Advise(nullptr);
    player->Close();
    return times;
  }
  double fps = result.frameRate > 0 ? result.frameRate : 12.0;
  // Tick length comes from the option or the frame rate, e.g. 24 fps gives 41.67 ms; a zero rate
  // counts as 12 fps.
  double tickMs = options.tickMs > 0 ? options.tickMs : 1000.0 / fps;
  result.picture.resize(width, height, options.bitsPerPixel);
  for (int tick = 1; tick <= options.ticks; ++tick) {
    result.tick = tick;
    // Tick 1 draws the loaded movie without moving the clock; each later tick moves the clock,
    // pumps sound, then sends the heartbeat.
    if (tick > 1) {
      {
        std::lock_guard lock(state().mutex);
        state().clockMs += tickMs;
      }
      // The sound up to the new time is mixed before the frame due then runs.
      pumpSound();
      player->WndProc(WM_PLAYER_HEARTBEAT, 1, 0);
    }
    if (options.renderEveryPicture) {
      // Setting the background colour makes the next picture new: alternate
      // between the movie's own colour and the same colour given explicitly.
      std::int32_t colour = 0;
      player->get_BackgroundColor(&colour);
      player->put_BackgroundColor(tick % 2 ? colour : -1);
    }
    auto start = std::chrono::steady_clock::now();
    player->Draw(result.picture);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // E.g. 10 ticks of 41.67 ms: nextFrame is 416.7, so the clock moves to 415, and it never moves
  // back if it is already past that.
  if (options.playLastFrameTime) {
    // The player runs a frame once the whole-millisecond clock is within a
    // millisecond of its time: stop at the last millisecond before that.
    double nextFrame = options.ticks * tickMs;
    {
      std::lock_guard lock(state().mutex);
      state().clockMs = std::max(state().clockMs, std::ceil(nextFrame) - 2);
    }
    player->WndProc(WM_PLAYER_HEARTBEAT, 1, 0);
  }
  std::string statistics;
  player->get_StringProperty("RenderStatistics", &statistics);
  // The counters keep their previous values when the statistics string has a different form.
  std::sscanf(statistics.c_str(), "rendered=%llu reused=%llu", reinterpret_cast<unsigned long long*>(&result.picturesRendered),
              reinterpret_cast<unsigned long long*>(&result.picturesReused));
  std::int32_t frame = -1;
  player->CurrentFrame(&frame);
  result.currentFrame = frame;
  {
    std::lock_guard lock(state().mutex);
    result.sound = state().sound;
  }
  player->Advise(nullptr);
  player->Close();
  return times;
}

// Runs timeDraws on a copy of the options and discards the draw times.
RunResult ProbeHost::run(const std::string& movie, const RunOptions& options) {
  RunResult result;
  RunOptions once = options;
  timeDraws(movie, once, result);
  return result;
}

// Writes opaque RGB24 from our B, G, R bytes, dropping alpha; an empty picture writes nothing and
// returns false.
bool writePng(const rwt::PlatformBitmap& picture, const std::string& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  // Cairo requires a flush before touching the pixel data and mark_dirty after it.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  int bytes = picture.bytesPerPixel();
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = picture.row(y);
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x)
      out[x] = 0xFF000000u | (in[bytes * x + 2] << 16) | (in[bytes * x + 1] << 8) | in[bytes * x];
  }
  cairo_surface_mark_dirty(surface);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// The data is always labelled 16-bit stereo PCM at 44100 Hz, 4 bytes a frame, as the capture
// padding assumes; 36 is the header bytes between the RIFF size field and the data.
bool writeWav(const std::vector<std::uint8_t>& pcm, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](std::uint16_t v) { out.put(static_cast<char>(v & 0xFF)); out.put(static_cast<char>(v >> 8)); };
  out.write("RIFF", 4);
  u32(static_cast<std::uint32_t>(36 + pcm.size()));
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(static_cast<std::uint32_t>(pcm.size()));
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
  return static_cast<bool>(out);
}

}  // namespace probe
