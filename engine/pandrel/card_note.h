#pragma once

#include <cstdint>
#include <string>

#include "pandrel/cardfile_structure.h"

namespace pandrel {

// One card as a report names it: what it carries beside its text, or a text cut or blank. A
// text the manual import cut is noted by its record's number, which need not be a card's.
struct CardNote {
  std::int64_t number = 0;
  std::string title;  // as the Cardfile holds it
  CardAttachment attachment = CardAttachment::None;
  std::string object_class;
  std::int64_t attachment_size = 0;
  std::int64_t text_length = 0;
};

}  // namespace pandrel
