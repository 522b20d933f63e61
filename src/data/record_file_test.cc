/*
 * Tests RecordFile's line-to-record rules, its handling of lines and line ends that cross buffer
 * refills, and its failure reports. Most cases write a file into a temporary folder and read every
 * record through records_of. Failure cases go through a FaultyFileSystem that refuses a file or
 * makes one named call fail with EIO. Each failure case checks the report text, that the file ends
 * closed and, with the faulty seam, that no descriptor stays open.
 */
#include "data/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace kep {
namespace {

// Reads all of `content` as records of `length` characters. Open and close failures count as test
// failures, and reading stops at the first outcome other than kRecord, so a read error would show
// as a shorter list.
std::vector<std::string> records_of(const std::string& content,
                                    std::size_t length) {
  TempDir dir;
  std::string path = dir.write("f.dat", content);
  RecordFile file(path, length);
  EXPECT_TRUE(file.open().ok());
  std::vector<std::string> records;
  // record() is valid only until the next read, so each record is copied before the loop reads
  // again.
  while (file.read_next() == ReadOutcome::kRecord)
    records.emplace_back(file.record(), length);
  EXPECT_TRUE(file.close().ok());
  return records;
}

// Every case uses 4-character records: "12" gives "12  ", and "1001xyz" gives "1001", with "xyz"
// and its line feed skipped.
TEST(RecordFile, LineToRecordRules) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> records;
  } cases[] = {
      {"short line padded", "1001\n12\n", {"1001", "12  "}},
      {"long line cut, rest skipped", "1001xyz\n2002\n", {"1001", "2002"}},
      {"empty line is spaces", "\n1001\n", {"    ", "1001"}},
      {"last LF ends the records", "1001\n", {"1001"}},
      {"no final LF is a record", "1001\n2002", {"1001", "2002"}},
      {"CR LF reads like LF", "1001\r\n12\r\n\r\n", {"1001", "12  ", "    "}},
      {"CR cut with a long line", "1001\r\n", {"1001"}},
      {"CR not before LF is data", "1\r2\n", {"1\r2 "}},
      {"NUL is data", std::string("1\0002\n", 4), {std::string("1\0002 ", 4)}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(records_of(c.content, 4), c.records) << c.name;
}

// A 10-character line in a 1004-character record gets 994 spaces on the right.
TEST(RecordFile, TextLineOfTenCharacters) {
  std::vector<std::string> r = records_of("1001abcdef\n", 1004);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], "1001abcdef" + std::string(994, ' '));
}

TEST(RecordFile, LongLinesAcrossBufferBoundaries) {
  // A line far longer than the buffer, ending with CR LF across a refill,
  // followed by a normal line.
  std::string huge = "1001" + std::string(3 * RecordFile::kBufferSize, 'x');
  // huge is 4 + 3 × 65536 = 196612 characters, so its CR LF arrives in the fourth read. The record
  // keeps the first 1004 characters, and every later chunk, the CR included, is skipped.
  std::string content = huge + "\r\n" + "2002\n";
  std::vector<std::string> r = records_of(content, 1004);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], huge.substr(0, 1004));
  EXPECT_EQ(r[1], "2002" + std::string(1000, ' '));

  // A CR that ends one buffer and the LF that starts the next.
  std::string split(RecordFile::kBufferSize - 1, 'y');
  r = records_of(split + "\r\nzz\n", 4);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], "zz  ");
}

// line_length counts the whole line, even past the record. "1234567\r" gives 7 though the record
// holds 4, and the empty second line gives 0.
TEST(RecordFile, LineFactsForCheckers) {
  TempDir dir;
  RecordFile file(dir.write("f.dat", "1001\n\n1234567\r\n"), 4);
  ASSERT_TRUE(file.open().ok());
  std::vector<std::pair<std::size_t, std::size_t>> facts;
  while (file.read_next() == ReadOutcome::kRecord)
    facts.emplace_back(file.line_number(), file.line_length());
  EXPECT_TRUE(file.close().ok());
  EXPECT_EQ(facts, (std::vector<std::pair<std::size_t, std::size_t>>{
                       {1, 4}, {2, 0}, {3, 7}}));
}

// open resets the position and the line count, and nothing read before is kept, so reopening after
// a rewrite reads "2002" and then the end.
TEST(RecordFile, EveryOpenReadsAfresh) {
  TempDir dir;
  std::string path = dir.write("f.dat", "1001\n");
  RecordFile file(path, 4);
  ASSERT_TRUE(file.open().ok());
  ASSERT_EQ(file.read_next(), ReadOutcome::kRecord);
  EXPECT_TRUE(file.close().ok());
  dir.write("f.dat", "2002\n");
  ASSERT_TRUE(file.open().ok());
  ASSERT_EQ(file.read_next(), ReadOutcome::kRecord);
  EXPECT_EQ(std::string(file.record(), 4), "2002");
  EXPECT_EQ(file.read_next(), ReadOutcome::kEndOfFile);
  EXPECT_TRUE(file.close().ok());
}

// The area of 8 is longer than the 4-character record, so it is filled with spaces. At end of file
// nothing is moved, and the earlier record stays.
TEST(RecordFile, ReadNextIntoKeepsTheAreaAtEndOfFile) {
  TempDir dir;
  RecordFile file(dir.write("f.dat", "7\n"), 4);
  char area[8];
  ASSERT_TRUE(file.open().ok());
  ASSERT_EQ(file.read_next_into(area), ReadOutcome::kRecord);
  EXPECT_EQ(std::string(area, 8), "7       ");
  EXPECT_EQ(file.read_next_into(area), ReadOutcome::kEndOfFile);
  EXPECT_EQ(std::string(area, 8), "7       ");
  EXPECT_TRUE(file.close().ok());
}

// Returns "opened" when opening succeeds. Otherwise it returns the report, after checking that the
// file is closed and the report names the path as given.
std::string open_failure(const std::string& path) {
  RecordFile file(path, 4);
  Status status = file.open();
  if (status.ok()) {
    EXPECT_TRUE(file.close().ok());
    return "opened";
  }
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(status.path(), path);
  return status.report();
}

TEST(RecordFile, OpenFailuresNameTheFileAndTheReason) {
  TempDir dir;
  EXPECT_EQ(
      open_failure(dir.path() + "/missing.dat"),
      dir.path() + "/missing.dat: cannot open: No such file or directory");
  EXPECT_EQ(
      open_failure(dir.path() + "/nodir/story.dat"),
      dir.path() + "/nodir/story.dat: cannot open: No such file or directory");
  ::mkdir((dir.path() + "/story.dat").c_str(), 0755);
  // The folder itself can be opened; fstat then shows a directory, and open reports it as EISDIR.
  EXPECT_EQ(open_failure(dir.path() + "/story.dat"),
            dir.path() + "/story.dat: cannot open: Is a directory");
  // /dev/null is neither a regular file nor a directory, so failure() gets 0 and reports the fixed
  // detail with kNotAFile.
  EXPECT_EQ(open_failure("/dev/null"),
            "/dev/null: cannot open: not a regular file");
}

// Through the file seam, so that it holds for root too, who reads files
// without permission.
TEST(RecordFile, UnreadableFile) {
  TempDir dir;
  std::string path = dir.write("secret.dat", "1001\n");
  FaultyFileSystem fs;
  fs.deny("secret.dat");
  RecordFile file(path, 4, fs);
  Status status = file.open();
  EXPECT_EQ(status.report(), path + ": cannot open: Permission denied");
  EXPECT_EQ(status.code(), StatusCode::kDenied);
  EXPECT_FALSE(file.is_open());
}

// Each call of the file seam failing with EIO, where a real file cannot be
// made to: the failure is returned with its reason, and no descriptor leaks.
TEST(RecordFile, FailuresOfEachCallAreReturnedWithTheirReason) {
  TempDir dir;
  std::string path = dir.write("f.dat", "1001\n2002\n");
  // The expected text is taken from strerror, so it matches the platform's wording.
  const std::string eio = std::strerror(EIO);
  struct Case {
    const char* failing;
    std::string open, read, close;  // reports; "" for ok
  } cases[] = {
      {"open_at", path + ": cannot open: " + eio, "", ""},
      {"fstat", path + ": cannot open: " + eio, "", ""},
      {"read", "", path + ": cannot read: " + eio, ""},
      {"close", "", "", path + ": cannot close: " + eio},
  };
  for (const Case& c : cases) {
    FaultyFileSystem fs;
    // open_at and fstat failures end in open, a read failure in the first read_next, and a close
    // failure in close.
    fs.fail(c.failing, 1, EIO);
    RecordFile file(path, 4, fs);
    Status opened = file.open();
    EXPECT_EQ(opened.ok() ? "" : opened.report(), c.open) << c.failing;
    if (opened.ok()) {
      ReadOutcome outcome = file.read_next();
      EXPECT_EQ(outcome,
                c.read.empty() ? ReadOutcome::kRecord : ReadOutcome::kError)
          << c.failing;
      EXPECT_EQ(file.status().ok() ? "" : file.status().report(), c.read);
      // A failed read stays failed: no record turns up after it.
      if (!c.read.empty()) {
        // refill sets at_end_ on the failure, and status_ stays failed until the next open, so
        // this call returns kError again without reading.
        EXPECT_EQ(file.read_next(), ReadOutcome::kError);
        // EIO is not among the errnos code_of_errno names, so it becomes kIoFailed.
        EXPECT_EQ(file.status().code(), StatusCode::kIoFailed);
      }
      Status closed = file.close();
      EXPECT_EQ(closed.ok() ? "" : closed.report(), c.close) << c.failing;
    }
    EXPECT_FALSE(file.is_open()) << c.failing;
    // In the fstat case, this proves open closed the descriptor it got before returning the
    // failure.
    EXPECT_EQ(fs.open_descriptors(), 0) << c.failing << ": a descriptor leaks";
  }
}

}  // namespace
}  // namespace kep
