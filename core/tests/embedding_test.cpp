// What the insertion commands hand to the host: the object sizes as the exact
// doubles Excel receives, and the page that shows a GIF picture.
#include <cmath>
#include <string>

#include "core/embedding.h"
#include "testkit.h"

namespace {

TEST_CASE("a movie's twips divided by 26 and a picture's pixels times 0.79, unrounded") {
  struct Flash {
    double twips, points;
  };
  const Flash flash[] = {{10400, 400}, {5200, 200}, {11000, 423.0769230769231}, {0, 0}, {8000, 307.6923076923077}};
  // The results are compared unrounded: 10400 / 26 is exactly 400, while 11000 / 26 has no exact
  // double and must come out as the nearest one.
  for (const Flash& f : flash) CHECK_EQ(core::FlashObjectPoints(f.twips), f.points);
  struct Gif {
    int32_t pixels;
    double points;
  };
  // In doubles 480 * 0.79 is 379.20000000000005, so a result tidied to 379.2 would fail.
  const Gif gif[] = {{100, 79}, {50, 39.5}, {640, 505.6}, {480, 379.20000000000005}, {0, 0}};
  for (const Gif& g : gif) CHECK_EQ(core::GifObjectPoints(g.pixels), g.points);
  // 0.79, not 0.75: the fixed factor of the page's picture.
  CHECK(core::GifObjectPoints(100) != 75.0);
}

TEST_CASE("the GIF page: eleven lines, the path between the quotes exactly as chosen") {
  // Blanks, Chinese characters, brackets and an ampersand in one path: all must reach the page
  // unchanged, the & not as an entity.
  const std::u16string path = u"C:\\Users\\李 雷\\My Pictures\\动画 (1) & more.gif";
  const std::vector<std::u16string> expected = {
      u"<HTML>",
      u"<HEAD>",
      u"<TITLE>",
      u"</TITLE>",
      u"</HEAD>",
      u"<BODY scroll=\"no\" oncontextmenu=self.event.returnValue=false>",
      u"<div style=\"position:absolute; left: 0;right: 0;  top: 0\">",
      u"<IMG SRC=\"C:\\Users\\李 雷\\My Pictures\\动画 (1) & more.gif\" BORDER=\"0\">",
      u"</div>",
      u"</BODY>",
      u"</HTML>",
  };
  const std::vector<std::u16string> lines = core::GifPageLines(path);
  // Checked first because the loop below indexes expected by the number of lines returned.
  REQUIRE_EQ(lines.size(), core::kGifPageLineCount);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!CHECK_EQ(lines[i], expected[i])) testkit::note("line " + std::to_string(i + 1));
  // Only line 8 depends on the path; a network path and an empty one stay as given.
  CHECK_EQ(core::GifPageLines(u"\\\\server\\share\\a.gif")[7],
           std::u16string(u"<IMG SRC=\"\\\\server\\share\\a.gif\" BORDER=\"0\">"));
  CHECK_EQ(core::GifPageLines(u"")[7], std::u16string(u"<IMG SRC=\"\" BORDER=\"0\">"));
}

TEST_CASE("only the exact text False is a cancelled dialog") {
  CHECK(core::IsDialogCancelled(u"False"));
  // Case and length both count, and a path that merely ends in False is a real choice. An empty
  // text does not cancel either.
  for (const char16_t* other : {u"false", u"FALSE", u"False ", u"", u"0", u"C:\\False"})
    CHECK(!core::IsDialogCancelled(other));
}

TEST_CASE("where ActiveX is refused: the picture's pixels at 96 dpi, the status bar, the message, the error") {
  struct Size {
    double twips;
    int32_t pixels;
  };
  // twips / 26 points, 4/3 pixels a point: twips / 19.5, rounded half away from zero.
  const Size sizes[] = {{15600, 800}, {11700, 600}, {10400, 533}, {9.75, 1}, {29.25, 2}, {0, 1},
                        {-400, 1},    {1e12, 65535}, {std::nan(""), 1}};
  // 9.75 / 19.5 is 0.5 and rounds up to 1; 29.25 / 19.5 is 1.5 and gives 2; 10400 gives 533.3 and
  // so 533. The result stays within 1 and 65535: zero, negative and NaN sizes give 1, the huge one
  // the upper end.
  for (const Size& s : sizes)
    if (!CHECK_EQ(core::FlashPicturePixels(s.twips), s.pixels)) testkit::note("twips " + std::to_string(s.twips));

  CHECK_EQ(core::ConversionStatus(37, 192), std::u16string(u"Tessaly：正在把影片转换为动画图片 37/192 帧（按 Esc 取消）"));
  // A total of 0 leaves the count out. InsertMoviePicture shows this text before the first
  // progress is read.
  CHECK_EQ(core::ConversionStatus(0, 0), std::u16string(u"Tessaly：正在把影片转换为动画图片（按 Esc 取消）"));
  CHECK_EQ(core::ConversionStatus(300, 192), core::ConversionStatus(192, 192));  // never past the end

  const std::u16string prompt = u"此 Excel 已禁用 ActiveX 控件，动画已作为图片插入工作表（Microsoft 365 会自动播放）。";
  CHECK_EQ(core::PictureInsertedPrompt(false), prompt);
  // True stands for a movie of which only the beginning was converted; the extra sentence follows
  // the unchanged prompt.
  CHECK_EQ(core::PictureInsertedPrompt(true), prompt + core::kPictureCutSentence);

  CHECK_EQ(core::PictureAlsoRefused(u"Cannot insert object.", u"the sheet is protected"),
           std::u16string(u"Cannot insert object. The animation could not be inserted as a picture either: "
                          u"the sheet is protected"));
  // Without a description of the first refusal, the text starts with the second sentence and has
  // no leading blank.
  CHECK_EQ(core::PictureAlsoRefused(u"", u"x"),
           std::u16string(u"The animation could not be inserted as a picture either: x"));
}

}  // namespace
