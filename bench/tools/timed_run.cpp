// Developer tool for the benchmark scripts: runs a command, copies each line of its
// standard output prefixed with the seconds since the start ("12.345<TAB>line"), and
// ends with one summary line on standard output:
//   timed_run: exit=N wall_s=S peak_rss_kib=K
// The peak resident memory is the child's own (wait4), so no outside tool is needed.
// timed_run COMMAND [ARGS...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: timed_run COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("timed_run: pipe");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("timed_run: fork");
    return 2;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "timed_run: %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  close(fds[1]);

  std::string line;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const double t = seconds_since(start);
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\n') {
        line.push_back(buf[i]);
        continue;
      }
      std::printf("%.3f\t%s\n", t, line.c_str());
      line.clear();
    }
    std::fflush(stdout);
  }
  if (!line.empty()) std::printf("%.3f\t%s\n", seconds_since(start), line.c_str());
  close(fds[0]);

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("timed_run: wait4");
      return 2;
    }
  }
  const double wall = seconds_since(start);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("timed_run: exit=%d wall_s=%.3f peak_rss_kib=%ld\n", code, wall, usage.ru_maxrss);
  return code;
}
