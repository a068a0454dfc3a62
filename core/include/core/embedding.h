// What the two insertion commands hand to the host, as data: the dialog filters,
// the classes of the embedded controls, how a movie's or picture's size becomes the
// object's size in points, the page that shows a GIF picture in the embedded
// browser, and the closing messages. Portable: no platform headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// What the host's open-file dialog answers, as text, when the user cancels.
extern const char16_t kDialogCancelled[];  // u"False"
// Whole text, case-sensitive.
bool IsDialogCancelled(const std::u16string& answer);

// ---- Flash ---------------------------------------------------------------------------

extern const char16_t kFlashFilter[];  // u"Flash 动画 (*.swf), *.swf"
extern const char16_t kFlashClass[];   // u"ShockwaveFlash.ShockwaveFlash.10"
// Our own movie control, which stands in for the Flash control where that one is
// not installed (it was removed from current Windows).
extern const char16_t kMovieControlClass[];  // u"Reelix.Movie"
// The class the Flash command embeds: the Flash control when it is installed, else ours.
inline const char16_t* FlashCommandClass(bool flash_installed) {
  return flash_installed ? kFlashClass : kMovieControlClass;
}
extern const char16_t kFlashTitle[];   // u"我明白了"
constexpr unsigned kFlashMessageStyle = 4;  // Yes and No, no icon

// The object's side in points for a movie side in twips: divided by 26 (not 20),
// unrounded.
constexpr double kTwipsPerObjectPoint = 26;
inline double FlashObjectPoints(double twips) { return twips / kTwipsPerObjectPoint; }

// ---- GIF -----------------------------------------------------------------------------

extern const char16_t kGifFilter[];    // u"Gif 动画 (*.gif), *.gif"
extern const char16_t kBrowserClass[]; // u"Shell.Explorer.2"
extern const char16_t kGifTitle[];     // u"友情提示"
constexpr unsigned kGifMessageStyle = 64;  // OK, information icon

// The object's side in points for a picture side in pixels: times 0.79 (not 0.75),
// in double precision, unrounded.
constexpr double kObjectPointsPerPixel = 0.79;
inline double GifObjectPoints(int32_t pixels) { return double(pixels) * kObjectPointsPerPixel; }

// The page written into the browser's document, one entry per writeln call: eleven
// lines that show the picture at `path` in the page's top-left corner, without
// scroll bars or context menu. The path stands in the image tag exactly as given
// (no scheme, no escaping, separators unchanged).
std::vector<std::u16string> GifPageLines(const std::u16string& path);
constexpr size_t kGifPageLineCount = 11;

// ---- Both ----------------------------------------------------------------------------

// The closing message of both commands (each with its own title and style).
extern const char16_t kInsertedPrompt[];

// ---- Where the host refuses ActiveX controls -------------------------------------------
// Current Excel disables every ActiveX control by default: OLEObjects.Add fails. Both
// commands then insert an animated picture instead (the Flash movie converted into
// a GIF first), which Excel plays by itself.

// Their closing message then, with the same title and style; `cut`: the movie was
// longer than the conversion takes and the picture holds its beginning only.
extern const char16_t kPictureInsertedPrompt[];
extern const char16_t kPictureCutSentence[];  // added after the prompt when cut
std::u16string PictureInsertedPrompt(bool cut);

// How long a movie the conversion takes, in seconds.
constexpr double kPictureMaxSeconds = 60;

// The picture's side in pixels for a movie side in twips: the object's side in points
// (twips / 26) at 96 dots per inch, rounded, at least 1.
int32_t FlashPicturePixels(double twips);

// The status bar while the movie is converted: frames done of all (all 0 while
// unknown), with how to stop.
std::u16string ConversionStatus(int32_t done, int32_t total);

// The description of the error that ends a command when the picture could not be
// inserted either: the host's refusal of the control, then the picture's reason.
std::u16string PictureAlsoRefused(const std::u16string& refusal, const std::u16string& reason);

}  // namespace core
