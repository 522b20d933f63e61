// build_bench KEP_BUILD: kep-build's peak memory against the size of its
// source, on source shapes that once made it large:
//
//   blank     a page of one episode, then blank lines to 16.7 MB
//   pages     350,000 pages, each a line of text and a choice to the next
//   errors    8,000,000 lines of text before the first page: an error each
//   choices   one page with 1,000,000 choices
//   word      one page whose text is one word of 15,000,000 characters
//   letters   one page whose text is 8,000,000 one-letter words on one line
//   full      997 pages, each as many one-letter words as a page keeps
//   paragraphs  one page of 5,000,000 paragraphs of one letter each
//
// For each it prints the source's size, kep-build's exit status, its peak
// resident memory (ru_maxrss from wait4, the most of three runs), that peak
// per source byte, its CPU time and the bytes it printed. The sources are
// written into a temporary folder and removed after.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Shape {
  const char* name;
  void (*write)(std::ofstream& out);
};

const Shape kShapes[] = {
    {"blank",
     [](std::ofstream& out) {
       const std::string head = "episode 1 T\npage p won\nHi.\n-> end Bye.\n";
       out << head << std::string(16'700'000 - head.size(), '\n');
     }},
    {"pages",
     [](std::ofstream& out) {
       out << "episode 1 T\n";
       for (int i = 0; i < 350'000; ++i)
         out << "page p" << i << "\nWalk on.\n-> p" << i + 1 << " Go.\n\n";
       out << "page p350000 won\nEnd.\n-> end Bye.\n";
     }},
    {"errors",
     [](std::ofstream& out) {
       out << "episode 1 T\n";
       for (int i = 0; i < 8'000'000; ++i) out << "x\n";
     }},
    {"choices",
     [](std::ofstream& out) {
       out << "episode 1 T\npage p won\nHi.\n";
       for (int i = 0; i < 1'000'000; ++i) out << "-> end Bye.\n";
     }},
    {"word",
     [](std::ofstream& out) {
       out << "episode 1 T\npage p won\n"
           << std::string(15'000'000, 'x') << "\n-> end Bye.\n";
     }},
    {"letters",
     [](std::ofstream& out) {
       out << "episode 1 T\npage p won\n";
       for (int i = 0; i < 8'000'000; ++i) out << "x ";
       out << "\n-> end Bye.\n";
     }},
    {"full",
     [](std::ofstream& out) {
       std::string words;
       for (int i = 0; i < 1'555; ++i) words += "x ";
       out << "episode 1 T\n";
       for (int i = 0; i < 997; ++i)
         out << "page p" << i << "\n"
             << words << "\n-> p" << i + 1 << " Go.\n\n";
     }},
    {"paragraphs",
     [](std::ofstream& out) {
       out << "episode 1 T\npage p won\nHi.\n";
       for (int i = 0; i < 5'000'000; ++i) out << "x\n\n";
       out << "-> end Bye.\n";
     }},
};

struct Run {
  int status = -1;
  long peak_kb = 0;
  double cpu = 0;
  long printed = 0;
};

Run run(const char* kep_build, const std::string& dir,
        const std::string& source) {
  Run r;
  std::string log = dir + "/log";
  pid_t child = fork();
  if (child == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(kep_build, kep_build, "-o", (dir + "/data").c_str(), source.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peak_kb = usage.ru_maxrss;
  r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
              1e6;
  r.printed = static_cast<long>(std::filesystem::file_size(log));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: build_bench KEP_BUILD\n");
    return 2;
  }
  char pattern[] = "/tmp/kep-build-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::printf(
      "| Shape | Source MB | Status | Peak RSS MB | Bytes per source "
      "byte | CPU s | Printed KB |\n|---|---:|---:|---:|---:|---:|---:"
      "|\n");
  for (const Shape& shape : kShapes) {
    std::string source = dir + "/" + shape.name + ".kep";
    {
      std::ofstream out(source, std::ios::binary);
      shape.write(out);
    }
    const double size = static_cast<double>(std::filesystem::file_size(source));
    Run most;
    for (int i = 0; i < 3; ++i) {
      Run r = run(argv[1], dir, source);
      if (i == 0 || r.peak_kb > most.peak_kb) most = r;
      std::filesystem::remove_all(dir + "/data");
    }
    std::printf("| %s | %.1f | %d | %.1f | %.2f | %.2f | %ld |\n", shape.name,
                size / 1e6, most.status,
                static_cast<double>(most.peak_kb) / 1024.0,
                static_cast<double>(most.peak_kb) * 1024.0 / size, most.cpu,
                most.printed / 1024);
    std::fflush(stdout);
    std::filesystem::remove(source);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
