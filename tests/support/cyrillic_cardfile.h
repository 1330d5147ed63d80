#pragma once

#include <string>
#include <vector>

#include "cardfile_builder.h"

namespace pandrel::testing {

// A card as a Russian Windows writes it, in code page 1251, and what it says in UTF-8.
struct CyrillicCard {
  std::string title_1251;
  std::string text_1251;
  std::string title;
  std::string text;
  // The text as a record stores it: scrambled, which changes its digits alone.
  std::string stored_1251;
};

// Three cards; the last one's text makes a run of 4 that the manual import asks about.
inline const std::vector<CyrillicCard>& CyrillicCards() {
  static const std::vector<CyrillicCard> cards = {
      {"\xC8\xE2\xE0\xED\xEE\xE2\xE0, \xC0\xED\xED\xE0",
       "\xC0\xED\xED\xE0 \xC8\xE2\xE0\xED\xEE\xE2\xE0\r\n\xF3\xEB. "
       "\xD1\xE0\xE4\xEE\xE2\xE0\xFF, 12\r\n\xCC\xEE\xF1\xEA\xE2\xE0",
       "Иванова, Анна", "Анна Иванова\r\nул. Садовая, 12\r\nМосква",
       "\xC0\xED\xED\xE0 \xC8\xE2\xE0\xED\xEE\xE2\xE0\r\n\xF3\xEB. "
       "\xD1\xE0\xE4\xEE\xE2\xE0\xFF, 56\r\n\xCC\xEE\xF1\xEA\xE2\xE0"},
      {"\xCF\xE5\xF2\xF0\xEE\xE2, \xCE\xEB\xE5\xE3",
       "\xCE\xEB\xE5\xE3 \xCF\xE5\xF2\xF0\xEE\xE2\r\n\xEF\xF0. \xCC\xE8\xF0\xE0, 7\r\n"
       "\xCA\xE0\xE7\xE0\xED\xFC",
       "Петров, Олег", "Олег Петров\r\nпр. Мира, 7\r\nКазань",
       "\xCE\xEB\xE5\xE3 \xCF\xE5\xF2\xF0\xEE\xE2\r\n\xEF\xF0. \xCC\xE8\xF0\xE0, ;\r\n"
       "\xCA\xE0\xE7\xE0\xED\xFC"},
      {"\xD9\xE8", "\xD9\xE8!", "Щи", "Щи!", "\xD9\xE8!"},
  };
  return cards;
}

inline std::string CyrillicCardfile() {
  CardfileBuilder builder;
  for (const CyrillicCard& card : CyrillicCards()) builder.Card(card.title_1251, card.text_1251);
  return builder.Build();
}

// The card record file of CyrillicCardfile, as every import writes it that reads all its texts:
// the bytes of the Cardfile, whatever code page shows them.
inline std::string CyrillicRecords() {
  std::string records;
  for (const CyrillicCard& card : CyrillicCards()) {
    records += CompleteRecord(card.title_1251, card.stored_1251);
  }
  return records;
}

}  // namespace pandrel::testing
