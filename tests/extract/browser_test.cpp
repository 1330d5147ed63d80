// The kept page as a browser shows it: Debian's Chromium, headless, opens index.html from the
// file system with the network left alone, and its document and its picture are checked.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "extract_support.h"

namespace pandrel {
namespace {

namespace fs = std::filesystem;
using testing::CardfileBuilder;
using testing::KeptFolder;
using testing::PlainCard;
using testing::WithPicture;

// The shell's own lookup exits with 0 only when it finds the program, so nothing is started here.
bool HaveChromium() {
  return std::system("command -v chromium >/dev/null 2>&1") == 0;
}

// Chromium on the page with `what` (--dump-dom or --screenshot=FILE); its standard output.
std::string RunChromium(const fs::path& page, const fs::path& profile, const std::string& what) {
  // The output goes beside the profile, outside the kept folder, and each run overwrites that of
  // the run before.
  const fs::path out = profile.parent_path() / "chromium.out";
  // The time limit turns a hanging browser into a non-zero status, and a profile folder of its own
  // keeps the run apart from the user's settings. The quotes carry paths with spaces through the
  // shell.
  std::string command =
      "timeout 120 chromium --headless --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update "
      "--disable-sync --window-size=900,2400 --user-data-dir='" +
      profile.string() + "' ";
  // Chromium refuses to start as root while its sandbox is on.
  if (::geteuid() == 0) command += "--no-sandbox ";
  command += what + " 'file://" + page.string() + "' >'" + out.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  // An EXPECT, since the fatal ASSERT macros can only be used in functions returning void. After a
  // failure the caller still gets whatever was written.
  EXPECT_EQ(status, 0) << command;
  return testing::ReadFile(out);
}

TEST(KeptPageInChromium, ShowsEveryCardWithItsPictureAndTextsAsText) {
  if (!HaveChromium()) GTEST_SKIP() << "needs chromium (Debian package chromium)";
  // An all-black picture 200 pixels wide: no line of text draws such a run of black.
  const std::uint16_t width = 200;
  const std::uint16_t height = 24;
  CardfileBuilder builder;
  // A row of 200 pixels is padded to whole 16-bit words, (200 + 15) / 16 * 2 = 26 bytes, so the
  // bitmap has 26 * 24 = 624 bytes. Zero bits are black.
  builder.Card(WithPicture(PlainCard("Black bar", "under the bar"),
                           std::string((width + 15) / 16 * 2 * height, '\0'), width, height));
  builder.Card(PlainCard("<b>bold?</b>", "<script>document.title='run'</script> & more"));
  for (int i = 3; i <= 12; ++i) {
    builder.Card(PlainCard("Card " + std::to_string(i), "Text of card " + std::to_string(i)));
  }
  KeptFolder kept;
  ASSERT_NO_THROW(testing::Keep(builder.Build(), kept));
  const fs::path profile = kept.parent.path() / "profile";
  fs::create_directory(profile);

  // The dump is the document written out again after parsing, so text that stayed text appears
  // with its angle brackets and ampersands escaped.
  const std::string dom = RunChromium(kept.folder / "index.html", profile, "--dump-dom");
  for (int i = 1; i <= 12; ++i) {
    EXPECT_NE(dom.find("<section class=\"card\" id=\"card-" + std::to_string(i) + "\">"),
              std::string::npos)
        << "card " << i << " in\n"
        << dom;
  }
  EXPECT_NE(dom.find("&lt;script&gt;document.title='run'&lt;/script&gt; &amp; more"),
            std::string::npos)
      << dom;
  EXPECT_NE(dom.find("&lt;b&gt;bold?&lt;/b&gt;"), std::string::npos) << dom;
  // The escaped form has no literal angle bracket, so a match here could only be a real element.
  EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<b>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("Text of card 12"), std::string::npos) << dom;

  const fs::path shot = kept.parent.path() / "page.png";
  RunChromium(kept.folder / "index.html", profile, "--screenshot='" + shot.string() + "'");
  const testing::DecodedPng png = testing::DecodePng(shot);
  ASSERT_EQ(png.error, "") << shot;
  // Runs are counted along one row and start again at 0 on the next. Channels below 16 pass as
  // black, which leaves room for slight colour changes in drawing.
  std::uint32_t longest_black_run = 0;
  for (std::uint32_t y = 0; y < png.height; ++y) {
    std::uint32_t run = 0;
    for (std::uint32_t x = 0; x < png.width; ++x) {
      const auto pixel = png.At(x, y);
      run = pixel[0] < 16 && pixel[1] < 16 && pixel[2] < 16 ? run + 1 : 0;
      longest_black_run = std::max(longest_black_run, run);
    }
  }
  // At least 200 * 3 / 4 = 150 black pixels in a row are asked for, so a picture drawn somewhat
  // smaller still passes.
  EXPECT_GE(longest_black_run, width * 3u / 4) << "the picture, linked relatively, is shown";
}

}  // namespace
}  // namespace pandrel
