/*
 * Checks that a padded trace line reaches the sink as its echoed words with status 0, and how
 * echoed_line treats runs of blanks.
 */
#include "game/trace_line_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kep {
namespace {

TEST(TraceLineShell, HandsOnTheLineEchoWouldWriteAndSucceeds) {
  std::vector<std::string> lines;
  TraceLineShell shell(
      [&](std::string_view line) { lines.emplace_back(line); });
  // The trace's command lines: 300 characters, the message's spaces kept.
  const std::string command =
      "echo Episode won! Unlock!" + std::string(275, ' ');
  EXPECT_EQ(shell.system(command.data(), command.size()), 0);
  EXPECT_EQ(echoed_line("echo  Found \t choice  "), "Found choice");
  // A bare echo padded to 300 characters yields an empty line, not spaces.
  EXPECT_EQ(echoed_line("echo" + std::string(296, ' ')), "");
  EXPECT_EQ(lines, std::vector<std::string>{"Episode won! Unlock!"});
}

}  // namespace
}  // namespace kep
