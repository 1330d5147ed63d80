/*
 * Checks the conversion between twips and pixels at 15 twips to the pixel, for single values,
 * rectangles and placed widgets.
 */
#include "forms/twips.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace forms {
namespace {

TEST(TwipsTest, ConvertToTheNearestPixelWithHalvesAwayFromZero) {
  struct Row {
    int twips;
    int pixels;
  };
  // 22 / 15 is 1.47 and gives 1, while 23 / 15 is 1.53 and gives 2; negative values mirror this,
  // so -8 gives -1.
  const Row rows[] = {{0, 0},    {7, 0},      {8, 1},      {15, 1},      {22, 1},
                      {23, 2},   {1440, 96},  {2775, 185}, {-7, 0},      {-8, -1},
                      {-23, -2}, {6330, 422}, {4035, 269}, {30525, 2035}};
  for (const Row& row : rows) {
    EXPECT_EQ(TwipsToPixels(row.twips), row.pixels) << row.twips << " twips";
  }
  EXPECT_EQ(PixelsToTwips(185), 2775);
  EXPECT_EQ(PixelsToTwips(-2), -30);
}

TEST(TwipsTest, PlacesEachEdgeAndSizeOnItsNearestPixel) {
  EXPECT_EQ(TwipsRect(1350, 1755, 4860, 3480), QRect(90, 117, 324, 232));
  QWidget container;
  auto* child = new QWidget(&container);
  PlaceTwips(child, 4980, 3060, 1155, 375);
  EXPECT_EQ(child->geometry(), QRect(332, 204, 77, 25));
}

}  // namespace
}  // namespace forms
