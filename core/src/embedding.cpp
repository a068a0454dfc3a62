#include "core/embedding.h"

#include <cmath>
#include <string>

#include "core/text.h"

namespace core {

const char16_t kDialogCancelled[] = u"False";
const char16_t kFlashFilter[] = u"Flash 动画 (*.swf), *.swf";
const char16_t kFlashClass[] = u"ShockwaveFlash.ShockwaveFlash.10";
const char16_t kMovieControlClass[] = u"Reelix.Movie";
const char16_t kFlashTitle[] = u"我明白了";
const char16_t kGifFilter[] = u"Gif 动画 (*.gif), *.gif";
const char16_t kBrowserClass[] = u"Shell.Explorer.2";
const char16_t kGifTitle[] = u"友情提示";
const char16_t kInsertedPrompt[] =
    u"动画已经插入，单击工作表标签上其它工作表名，再返回本工作表即可实现刷新，从而观看动画。";

const char16_t kPictureInsertedPrompt[] =
    u"此 Excel 已禁用 ActiveX 控件，动画已作为图片插入工作表（Microsoft 365 会自动播放）。";
const char16_t kPictureCutSentence[] = u"影片长于 60 秒，图片只含其前 60 秒。";

std::u16string PictureInsertedPrompt(bool cut) {
  std::u16string prompt = kPictureInsertedPrompt;
  if (cut) prompt += kPictureCutSentence;
  return prompt;
}

int32_t FlashPicturePixels(double twips) {
  // points = twips / 26, pixels = points * 96 / 72 = twips / 19.5.
  const double pixels = FlashObjectPoints(twips) * 96.0 / 72.0;
  if (!(pixels >= 1)) return 1;  // NaN and anything under a pixel
  if (pixels >= 65535) return 65535;
  return int32_t(std::lround(pixels));
}

std::u16string ConversionStatus(int32_t done, int32_t total) {
  std::u16string text = u"Tessaly：正在把影片转换为动画图片";
  if (total > 0) text += u" " + Decimal(done < 0 ? 0 : done > total ? total : done) + u"/" + Decimal(total) + u" 帧";
  return text + u"（按 Esc 取消）";
}

std::u16string PictureAlsoRefused(const std::u16string& refusal, const std::u16string& reason) {
  std::u16string text = refusal;
  while (!text.empty() && (text.back() == u' ' || text.back() == u'.')) text.pop_back();
  if (!text.empty()) text += u". ";
  return text + u"The animation could not be inserted as a picture either: " + reason;
}

bool IsDialogCancelled(const std::u16string& answer) { return answer == kDialogCancelled; }

// The caller writes the lines to the browser document one at a time and in this order. Only the
// eighth, index 7, depends on the path, which goes between the quotes unchanged.
std::vector<std::u16string> GifPageLines(const std::u16string& path) {
  return {
      u"<HTML>",
      u"<HEAD>",
      u"<TITLE>",
      u"</TITLE>",
      u"</HEAD>",
      u"<BODY scroll=\"no\" oncontextmenu=self.event.returnValue=false>",
      u"<div style=\"position:absolute; left: 0;right: 0;  top: 0\">",
      u"<IMG SRC=\"" + path + u"\" BORDER=\"0\">",
      u"</div>",
      u"</BODY>",
      u"</HTML>",
  };
}

}  // namespace core
