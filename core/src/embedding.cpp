/*
 * Supplies the fixed texts of the insertion commands and the two decisions that need no host:
 * whether the file dialog was cancelled, and the lines of the page that shows a GIF.
 */
#include "core/embedding.h"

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
