#pragma once

// A set of whole Cardfiles of the kinds that real ones come in, built in code, each with the
// outcomes both imports must give: the fixtures that tests of whole files share.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pandrel::testing {

struct ExampleCardfile {
  const char* name;  // a file name, ending in .crd
  std::string bytes;
  bool is_cardfile;  // passes the signature check: MGC, or the object format RRG
  // The outcomes, with a fresh scratch file for each import; meaningful for Cardfiles only.
  std::int64_t cards;
  // By Import: the automatic import for MGC, the structure import for the object format.
  bool automatic_succeeds;
  std::int64_t texts_saved;
  std::int64_t runs_taken;  // by the manual import, every question answered cancel
  std::size_t questions;    // asked by the manual import
};

inline void PrintTo(const ExampleCardfile& example, std::ostream* out) {
  *out << example.name;
}

const std::vector<ExampleCardfile>& ExampleCardfiles();

}  // namespace pandrel::testing
