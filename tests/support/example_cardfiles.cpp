#include "example_cardfiles.h"

#include "cardfile_builder.h"

namespace pandrel::testing {
namespace {

const std::string kCrLf = "\r\n";

std::string Addresses() {
  return CardfileBuilder()
      .Card("Baker, Ann", "Ann Baker" + kCrLf + "12 Mill Lane" + kCrLf + "Hollowfield")
      .Card("Carter, Jim", "Jim Carter" + kCrLf + "4 Quay Street" + kCrLf + "Portwick")
      .Card("Dunn, Rose", "Rose Dunn" + kCrLf + "88 High Road" + kCrLf + "Elmstead")
      .Build();
}

// The first text is 310 bytes long: the automatic import takes the low byte of its length, 54,
// and reads the rest of it as further texts, so it ends with more texts than cards. The manual
// import asks about "Grill", which cancel takes for its length.
std::string Recipes() {
  std::string pancakes = "Pancakes for four" + kCrLf + kCrLf +
                         "250 g flour, a pinch of salt, 2 eggs, 500 ml milk, 50 g butter." + kCrLf +
                         kCrLf + "Sift the flour and salt into a bowl";
  while (pancakes.size() < 310) pancakes += ", whisk";
  pancakes.resize(310);
  return CardfileBuilder()
      .Card("Pancakes", pancakes)
      .Card("Toast", "Grill")
      .Card("Lemonade", "3 lemons, 100 g sugar, 1 l water." + kCrLf + "Stir, chill, serve.")
      .Build();
}

// A card whose text is empty: the automatic import finds one text fewer than cards.
std::string BlankCard() {
  return CardfileBuilder()
      .Card("Monday", "Dentist at 9")
      .Card("Tuesday", "Call the bank about the loan")
      .Card("Wednesday", "")
      .Card("Thursday", "Choir practice")
      .Build();
}

// A picture in front of a text: the automatic import reads the picture's bytes as the first
// text and then finds the second, so the counts agree, and only the picture length tells that
// the file was misread. The manual import asks about the picture with the length byte after it.
std::string Pictures() {
  CardSpec logo;
  logo.title = "Logo";
  logo.picture_length = 3;
  logo.picture = "abc";
  logo.text = "Company logo, 1992";
  return CardfileBuilder().Card(logo).Card("Map", "Route to the office").Build();
}

// Bytes left after each title's zero byte, as the real program leaves them from earlier names.
// The title pass ends at the last title's zero byte, so the manual import takes that title's
// leftover as one more text.
std::string TitleLeftovers() {
  CardfileBuilder builder;
  for (const auto& [title, text] :
       {std::pair<const char*, const char*>{"Car", "Service due in May"},
        {"House", "Roof repair quote: 2,400"},
        {"Tax", "Forms are in the blue folder"}}) {
    CardSpec card;
    card.title = title;
    card.text = text;
    card.title_leftover = "OLD NAME FROM BEFORE";
    builder.Card(card);
  }
  return builder.Build();
}

std::string ManyCards() {
  CardfileBuilder builder;
  for (int card = 1; card <= 700; ++card) {
    builder.Card("Card " + std::to_string(card), "The text of card " + std::to_string(card));
  }
  return builder.Build();
}

// Texts of 3 to 8 characters make runs of 4 to 9 bytes with their zero byte, which the manual
// import asks about: cancel takes the runs longer than 5, so "Eggs" is left out.
std::string Questions() {
  return CardfileBuilder()
      .Card("Shopping", "Eggs")
      .Card("Garden", "Weeding")
      .Card("Car", "Oil change and new tyres before winter")
      .Build();
}

// The object format, with an object of every kind and a card without one.
std::string Objects() {
  return CardfileBuilder()
      .ObjectFormat(3)
      .Card(ObjectCard("Garden", "The garden plan", ObjectOf(ObjectKind::Embedded)))
      .Card(ObjectCard("House", "The linked photo", ObjectOf(ObjectKind::Linked)))
      .Card(PlainCard("Keys", "Spare keys with the neighbours"))
      .Card(ObjectCard("Signature", "A static picture", ObjectOf(ObjectKind::Static)))
      .Build();
}

}  // namespace

const std::vector<ExampleCardfile>& ExampleCardfiles() {
  static const std::vector<ExampleCardfile> examples = {
      {"addresses.crd", Addresses(), true, 3, true, 3, 3, 0},
      {"recipes.crd", Recipes(), true, 3, false, 4, 3, 1},
      {"blank-card.crd", BlankCard(), true, 4, false, 3, 3, 0},
      {"pictures.crd", Pictures(), true, 2, false, 2, 2, 1},
      {"title-leftovers.crd", TitleLeftovers(), true, 3, true, 3, 4, 0},
      {"many-cards.crd", ManyCards(), true, 700, true, 700, 700, 0},
      {"questions.crd", Questions(), true, 3, true, 3, 2, 2},
      {"empty.crd", CardfileBuilder().Build(), true, 0, true, 0, 0, 0},
      // A card record file given the Cardfile's extension.
      {"not-a-cardfile.crd", TitleRecord("Baker, Ann"), false, 0, false, 0, 0, 0},
      {"objects.crd", Objects(), true, 4, true, 4, 7, 8},
      // The later Unicode form, which is not read.
      {"unicode.crd", std::string("DKO\0\0\0\0\0\0\0\0", 11), false, 0, false, 0, 0, 0},
  };
  return examples;
}

}  // namespace pandrel::testing
