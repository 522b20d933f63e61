// check_bench KEP_CHECK SHAPE N [N...]: kep-check's time, peak memory and
// output on a story of SHAPE (bench/check_shapes.h) at each size N, beside
// one plain read() of the same four files measured in the same run.
//
// For each size it prints one row:
//   N, the size of the files, the plain read's time, kep-check's wall time
//   and CPU time (user and system, from wait4: the machine may be shared,
//   and CPU time moves less with its load), the CPU time against the plain
//   read and against the previous size, kep-check's peak RSS (ru_maxrss),
//   that RSS per page index record, and the bytes kep-check wrote.
// Each size is run three times and the least time kept, as the machine may
// be busy with other work; the plain read is the least of three too. The
// story is written into a temporary folder and removed after.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/check_shapes.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kFiles[] = {"story-start.dat", "story.dat", "story-text.dat",
                              "story-choice.dat"};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One plain read() of the four files through a 64 KiB buffer.
double plain_read(const std::string& dir, long& bytes) {
  static char buffer[1 << 16];
  bytes = 0;
  Clock::time_point start = Clock::now();
  for (const char* name : kFiles) {
    int fd = ::open((dir + "/" + name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
      bytes += got;
    ::close(fd);
  }
  return seconds_since(start);
}

long count_lines(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  long lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  return lines;
}

struct Run {
  double seconds = 0;
  double cpu = 0;
  long max_rss_kb = 0;
  long output_bytes = 0;
  int status = -1;
};

// kep-check DIR with its findings in a file, timed from fork to exit.
Run run_check(const std::string& program, const std::string& dir,
              const std::string& output) {
  Run run;
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(program.c_str(), program.c_str(), dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.seconds = seconds_since(start);
  run.max_rss_kb = usage.ru_maxrss;
  run.cpu =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
          1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  struct stat st {};
  if (::stat(output.c_str(), &st) == 0) run.output_bytes = st.st_size;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s KEP_CHECK SHAPE N [N...]\n", argv[0]);
    return 2;
  }
  std::string program = argv[1];
  std::string shape = argv[2];
  std::string tmp = std::filesystem::temp_directory_path() /
                    ("kep-check-bench-" + std::to_string(getpid()));
  std::printf("%-7s %8s %8s %7s %8s %8s %7s %6s %8s %8s %9s\n", "shape", "N",
              "files MB", "read s", "wall s", "CPU s", "/read", "x prev",
              "peak MB", "B/record", "output MB");
  double previous = 0;
  for (int i = 3; i < argc; ++i) {
    long n = std::atol(argv[i]);
    std::string data = tmp + "/data";
    std::filesystem::remove_all(tmp);
    if (!kep::bench::write_check_shape(shape, n, data)) {
      std::fprintf(stderr, "%s: unknown shape %s\n", argv[0], shape.c_str());
      return 2;
    }
    long records = count_lines(data + "/story.dat");
    long bytes = 0;
    plain_read(data, bytes);  // into the page cache
    double read = plain_read(data, bytes);
    Run run = run_check(program, data, tmp + "/findings");
    for (int again = 0; again < 2; ++again) {
      read = std::min(read, plain_read(data, bytes));
      Run next = run_check(program, data, tmp + "/findings");
      run.seconds = std::min(run.seconds, next.seconds);
      run.cpu = std::min(run.cpu, next.cpu);
      run.max_rss_kb = std::max(run.max_rss_kb, next.max_rss_kb);
    }
    std::printf(
        "%-7s %8ld %8.1f %7.3f %8.3f %8.3f %7.1f %6.2f %8.1f %8.1f %9.1f\n",
        shape.c_str(), n, static_cast<double>(bytes) / 1e6, read, run.seconds,
        run.cpu, run.cpu / read, previous > 0 ? run.cpu / previous : 0.0,
        static_cast<double>(run.max_rss_kb) / 1024.0,
        records > 0 ? static_cast<double>(run.max_rss_kb) * 1024.0 /
                          static_cast<double>(records)
                    : 0.0,
        static_cast<double>(run.output_bytes) / 1e6);
    std::fflush(stdout);
    if (run.status != 0 && run.status != 1)
      std::fprintf(stderr, "kep-check exited with status %d\n", run.status);
    previous = run.cpu;
  }
  std::filesystem::remove_all(tmp);
  return 0;
}
