/*
 * Helpers the end-to-end tests share: running rwtcmdln to completion, reading and editing a task
 * file through the program itself, writing the sample movie, starting rwtcmdln as a child process
 * that can be polled or killed, and measuring a video's length and size with ffprobe.
 */
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SampleMovie.h"
#include "support/RunProgram.h"
#include "task/IniStore.h"
#include "writers/AudioCheck.h"

// Runs rwtcmdln as a user's script would: createtask, modifytask, execute,
// stop, and reads the task file's Interact section back.
namespace rwt::test {

inline ProgramResult rwtcmdln(const std::vector<std::string>& arguments, const std::string& environment = "") {
  // Runs in the current directory with the given environment and waits for it to end.
  return runProgram("rwtcmdln", arguments, ".", environment);
}

inline std::string interactValue(const std::string& task, const std::string& key) {
  THexIniStore store(task);
  return store.ReadString("Interact", key, "<none>");
}

inline void setKey(const std::string& task, const std::string& section, const std::string& key,
                   const std::string& value) {
  // Edits go through modifytask rather than writing the file directly.
  rwtcmdln({"-cmd", "modifytask", "-tf", task, "-sec", section, "-key", key, "-value", value});
}

inline void writeSample(const std::string& path, double seconds, int width, int height, double fps = 25) {
  samplemovie::SampleMovieOptions options{seconds, width, height, fps};
  swfbuilder::Bytes bytes = samplemovie::BuildSampleMovie(options);
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A program started in the background.
class Background {
 public:
  Background(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    // If fork fails pid_ stays negative, so the destructor does nothing and waitFor never sees the
    // child end.
    pid_ = fork();
    if (pid_ == 0) {
      // putenv keeps the pointer rather than copying; the strings live in the child's copy of the
      // vector until execv replaces the process.
      for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
      std::string program = std::string(RWT_BIN_DIR) + "/rwtcmdln";
      std::vector<char*> argv{program.data()};
      std::vector<std::string> copies = arguments;
      for (std::string& argument : copies) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // 127 marks a failed execv; _exit skips the parent's atexit handlers and stream flushes
      // copied into the child.
      _exit(127);
    }
  }
  ~Background() {
    // An unfinished child is killed and reaped so no zombie outlives the test.
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits up to the limit; true when the program has ended.
  bool waitFor(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!finished_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        finished_ = true;
        // A child ended by a signal reports -1.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return finished_;
  }
  int exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  bool finished_ = false;
  int exitCode_ = -1;
};

// The video stream's playing time: frame count over frame rate.
inline double videoSeconds(const std::string& file) {
  std::string frames = commandOutput("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                     "stream=nb_read_packets -of csv=p=0 " + shellQuote(file));
  std::string rate = probeValue(file, "stream=r_frame_rate", "v:0");
  auto slash = rate.find('/');
  if (frames.empty() || slash == std::string::npos) return -1;
  // Frames times the rate's denominator over its numerator: 50 frames at "25/1" gives 2.0 s; -1
  // when either probe returned nothing usable.
  return std::stod(frames) * std::stod(rate.substr(slash + 1)) / std::stod(rate.substr(0, slash));
}

inline std::string videoSize(const std::string& file) {
  return probeValue(file, "stream=width", "v:0") + "x" + probeValue(file, "stream=height", "v:0");
}

}  // namespace rwt::test
