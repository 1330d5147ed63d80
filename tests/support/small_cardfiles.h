#pragma once

// Small Cardfiles that tests of more than one front end import, each known by what its texts
// make of the imports.

#include <string>

#include "cardfile_builder.h"

namespace pandrel::testing {

// Alpha, Beta and Gamma with the texts "one two three", "abcd" and "x", 191 bytes: the manual
// import's scan starts at 127; the run "abcd" ends at the zero byte at 187 and is doubtful; "x"
// is too short and closed by the read past the end at 192. The third title starts at 121.
inline std::string AlphaBetaGamma() {
  return CardfileBuilder()
      .Card("Alpha", "one two three")
      .Card("Beta", "abcd")
      .Card("Gamma", "x")
      .Build();
}

// Three cards the manual import treats three ways: the first text is taken without a question,
// "abc" makes a run of 4 (Yes takes it, No and Cancel drop it), and "hello", the final run,
// one of 6 (Yes and Cancel take it, No drops it). The automatic import reads all three.
inline std::string QuestionCardfile() {
  return CardfileBuilder()
      .Card("Alpha", "a long text here")
      .Card("Beta", "abc")
      .Card("Gamma", "hello")
      .Build();
}

}  // namespace pandrel::testing
