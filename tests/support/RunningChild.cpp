/*
 * Implements RunningChild. The constructor spawns the program with posix_spawn, wires two pipes to
 * its standard input and output, and merges the environment. The object keeps the write end of the
 * input pipe and the read end of the output pipe. readLine() and readToEnd() get output through
 * fill(), which appends to buffered_ and closes output_ once it reads end of file. waitForExit()
 * drains the output until end of file and then reaps the child. exitStatus_ records that the pid
 * was reaped, so the destructor kills and reaps only a child that is still unreaped.
 */
#include "tests/support/RunningChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Sablekit::Testing {

namespace {

// A normal exit returns its own code. A death by signal returns 128 plus the signal number, so a
// SIGKILL (9) becomes 137.
int statusCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

RunningChild::RunningChild(const std::string& program,
                           const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::optional<std::string>& standardErrorPath,
                           bool outputReaderGone,
                           bool inputClosed) {
  // SIGPIPE is ignored for the whole test process. A write to a child that closed its input then
  // fails with an error, and write() throws, instead of the signal killing the test.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // O_CLOEXEC keeps these descriptors out of this child and any later one. The dup2 copies made
  // into descriptors 0 and 1 do not carry the flag, so only those survive into the child.
  if (::pipe2(in, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe2 failed");
  }

  std::vector<std::string> variables;
  // The name is everything before the first '='. Inherited variables that `environment` names are
  // dropped, so the values given replace them instead of appearing twice.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    const std::string name = variable.substr(0, variable.find('='));
    if (!environment.contains(name)) {
      variables.push_back(variable);
    }
  }
  for (const auto& [name, value] : environment) {
    variables.push_back(name + "=" + value);
  }
  // envp points into the strings of `variables`. Those strings must not move or be destroyed until
  // posix_spawn returns, so nothing is added to `variables` after this point.
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  // argv[0] is the program path, followed by the arguments.
  std::vector<std::string> argumentCopies{program};
  argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentCopies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputClosed) {
    // Descriptor 0 is closed in the child, so it starts with no standard input at all. in[0] is
    // still not inherited because of O_CLOEXEC.
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (standardErrorPath) {
    // Standard error goes to a new or truncated file, readable only by its owner (0600).
    posix_spawn_file_actions_addopen(&actions, 2, standardErrorPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (outputReaderGone) {
    // Before the start, so that not even the child's first write finds a reader.
    ::close(out[0]);
    out[0] = -1;
  }
  // posix_spawn returns an error number rather than setting errno, which is why that value is
  // passed to strerror.
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent's copies of the child's ends were closed just above. This lets end of file on the
  // output arrive once the child closes its side.
  if (spawned != 0) {
    ::close(in[1]);
    if (out[0] >= 0) {
      ::close(out[0]);
    }
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  input_ = in[1];
  output_ = out[0];
}

RunningChild::~RunningChild() {
  // Input is closed first, as a departing parent would close it. If the child was never reaped it
  // is killed, and waitpid is retried on EINTR so that no zombie is left.
  closeInput();
  if (output_ >= 0) {
    ::close(output_);
  }
  if (!exitStatus_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// A timeout or poll error returns false but leaves output_ open, so a later call can still read.
// Only end of file or a read error closes output_ and sets it to -1, and every later call sees
// that. One call appends at most 4096 bytes.
bool RunningChild::fill(double safetySeconds) {
  if (output_ < 0) {
    return false;
  }
  pollfd watched{output_, POLLIN, 0};
  int ready = 0;
  do {
    // Seconds become milliseconds with truncation. 0.5 becomes 500 ms, and anything under 0.001 s
    // becomes 0, which makes poll return at once.
    ready = ::poll(&watched, 1, static_cast<int>(safetySeconds * 1000));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    return false;
  }
  char buffer[4096];
  ssize_t count = 0;
  do {
    count = ::read(output_, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) {
    ::close(output_);
    output_ = -1;
    return false;
  }
  buffered_.append(buffer, static_cast<std::size_t>(count));
  return true;
}

std::optional<std::string> RunningChild::readLine(double safetySeconds) {
  for (;;) {
    // A complete line is taken from the buffer before any new read. Several lines that arrive in
    // one read therefore come out one per call. A final fragment with no line feed is never
    // returned by readLine().
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (!fill(safetySeconds)) {
      return std::nullopt;
    }
  }
}

std::string RunningChild::readToEnd(double safetySeconds) {
  // The loop stops at end of file or at a timeout. The returned text includes lines not yet taken
  // by readLine(), and the buffer is left empty.
  while (fill(safetySeconds)) {
  }
  return std::exchange(buffered_, {});
}

void RunningChild::write(const std::string& bytes) {
  std::size_t written = 0;
  // Partial writes are continued until every byte is written. Once the input is closed, nothing is
  // written and nothing is thrown.
  while (input_ >= 0 && written < bytes.size()) {
    const ssize_t count = ::write(input_, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // A count of zero or an error such as EPIPE throws. EPIPE surfaces as an error here because
    // SIGPIPE is ignored.
    if (count <= 0) {
      throw std::runtime_error("cannot write to the child");
    }
    written += static_cast<std::size_t>(count);
  }
}

void RunningChild::closeInput() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
}

void RunningChild::closeOutput() {
  if (output_ >= 0) {
    ::close(output_);
    output_ = -1;
  }
  // Output already buffered is discarded together with the descriptor.
  buffered_.clear();
}

bool RunningChild::hasExited() {
  if (exitStatus_) {
    return true;
  }
  int status = 0;
  pid_t reaped = 0;
  do {
    // With WNOHANG, waitpid returns 0 while the child is running. The status is stored once the
    // child is reaped, because a pid can be waited for only once.
    reaped = ::waitpid(pid_, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid_) {
    exitStatus_ = statusCode(status);
  }
  return exitStatus_.has_value();
}

int RunningChild::waitForExit(double safetySeconds) {
  if (exitStatus_) {
    return *exitStatus_;
  }
  // The child's end of the output pipe closes when it exits, so reading to
  // the end waits for that without polling the process; output read on the
  // way stays buffered for readLine().
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(safetySeconds);
  // The loop ends when fill() reaches end of file and sets output_ to -1. If fill() fails while
  // output_ is still open, the deadline was hit, so the child is killed. If the output was closed
  // before this call, the loop is skipped and the waitpid below blocks with no deadline.
  while (output_ >= 0) {
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    // The remaining time is computed again on each pass, so repeated reads cannot extend the total
    // wait past the deadline.
    if (left <= 0 || (!fill(left) && output_ >= 0)) {
      ::kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exitStatus_ = statusCode(status);
  return *exitStatus_;
}

int RunningChild::waitForExitWithoutReading(double safetySeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(safetySeconds);
  // The child is polled every 5 ms. When the deadline passes, the child is killed and
  // waitForExit() reaps it, reading whatever output is still pending until end of file.
  while (!hasExited()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      return waitForExit();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return *exitStatus_;
}

}  // namespace Sablekit::Testing
