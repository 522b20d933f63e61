// Stories of the shapes that once made kep-check slow or large, written at a
// chosen size so that kep-check's time and memory can be measured as the
// size doubles:
//
//   trap     page index records alternating 001, 002 (N records): each 001
//            leads on to the next 001 and to the next 002, a page with no
//            choice; N/2 stuck pages, each at the end of a longer route
//   one-id   N page index records all carrying story id 001, each leading
//            to the next (choice 1) or to an ending (choice 2)
//   index    the largest story's 998 pages repeated to N page index records
//   text     the largest story with N more text records (1004 bytes each)
//            of pages it does not have
//   choice   the largest story with N more choice records (263 bytes each)
//            of pages it does not have
//   distinct N page index records, every one a page of its own (episode
//            digits 1-4, ids of three characters from "0" to "z"), each
//            with a text and a choice leading to the next: the most a page
//            index record can cost
#ifndef KEP_BENCH_CHECK_SHAPES_H_
#define KEP_BENCH_CHECK_SHAPES_H_

#include <string>
#include <string_view>

namespace kep::bench {

/// Writes the four files of `shape` at size `n` into `data_dir` (created if
/// missing). Returns false for an unknown shape.
bool write_check_shape(std::string_view shape, long n,
                       const std::string& data_dir);

}  // namespace kep::bench

#endif  // KEP_BENCH_CHECK_SHAPES_H_
