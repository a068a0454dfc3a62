// Writes wren.dll's type library "Reelix": the dual interface _CoReelix and the
// class CoReelix, the movie control's dual interface _Movie and its class Movie, and
// the GIF converter's dual interface _GifConverter and its class GifConverter.
// Runs under Wine during the build.
#include "control/movie_identity.h"
#include "gif_identity.h"
#include "identity.h"
#include "tlbgen/tlbgen.h"

namespace {

// The movie control's members; the vtable of wren::IMovie follows this order.
tlbgen::Interface MovieInterface() {
  using tlbgen::Kind;
  tlbgen::Interface itf{wren::kMovieInterfaceName, wren::kIidMovie, {}, L"The Reelix movie control", false};
  auto property = [&](const wchar_t* name, DISPID id, VARTYPE type, const wchar_t* doc) {
    itf.functions.push_back({name, id, Kind::PropGet, {}, type, doc});
    itf.functions.push_back({name, id, Kind::PropPut, {{L"value", type}}, VT_EMPTY, doc});
  };
  property(L"Movie", wren::kDispidMovie, VT_BSTR, L"The movie file's path; writing it loads the movie.");
  property(L"Playing", wren::kDispidPlaying, VT_BOOL, L"Whether the movie plays.");
  property(L"EmbedMovie", wren::kDispidEmbedMovie, VT_BOOL,
           L"Whether the saved control keeps the movie itself (else only its path).");
  property(L"Loop", wren::kDispidLoop, VT_BOOL, L"Whether the movie starts again after its last frame.");
  property(L"Quality", wren::kDispidQuality, VT_I4,
           L"0 low, 1 high, 2 auto low, 3 auto high, 4 medium, 5 best.");
  property(L"ScaleMode", wren::kDispidScaleMode, VT_I4, L"0 show all, 1 no border, 2 exact fit, 3 no scale.");
  property(L"BackgroundColor", wren::kDispidBackgroundColor, VT_I4,
           L"An OLE colour, or -1 for the movie's own background.");
  property(L"FrameNum", wren::kDispidFrameNum, VT_I4, L"The frame shown, from 0.");
  itf.functions.push_back(
      {L"TotalFrames", wren::kDispidTotalFrames, Kind::PropGet, {}, VT_I4, L"The movie's frames; 0 without one."});
  itf.functions.push_back({L"Play", wren::kDispidPlay, Kind::Method, {}, VT_EMPTY, L"Plays the movie."});
  itf.functions.push_back({L"Stop", wren::kDispidStop, Kind::Method, {}, VT_EMPTY, L"Stops at the frame shown."});
  itf.functions.push_back({L"Rewind", wren::kDispidRewind, Kind::Method, {}, VT_EMPTY, L"Goes to the first frame."});
  itf.functions.push_back({L"GotoFrame", wren::kDispidGotoFrame, Kind::Method, {{L"FrameNum", VT_I4}}, VT_EMPTY,
                           L"Goes to a frame, from 0."});
  return itf;
}

// The GIF converter's members; the vtable of wren::IGifConverter follows this order.
tlbgen::Interface GifConverterInterface() {
  using tlbgen::Kind;
  tlbgen::Interface itf{wren::kGifInterfaceName, wren::kIidGifConverter, {}, L"Converts a movie into an animated GIF",
                        false};
  auto getter = [&](const wchar_t* name, DISPID id, VARTYPE type, const wchar_t* doc) {
    itf.functions.push_back({name, id, Kind::PropGet, {}, type, doc});
  };
  itf.functions.push_back({L"Start", wren::kDispidGifStart, Kind::Method,
                           {{L"Source", VT_BSTR}, {L"Target", VT_BSTR}, {L"Width", VT_I4}, {L"Height", VT_I4}},
                           VT_EMPTY,
                           L"Starts converting the movie Source into the GIF file Target, Width x Height pixels (0, 0: "
                           L"the stage's size), and returns at once."});
  getter(L"Done", wren::kDispidGifDone, VT_BOOL, L"Whether the conversion has ended (done, failed or cancelled).");
  getter(L"FramesDone", wren::kDispidGifFramesDone, VT_I4, L"The frames converted so far.");
  getter(L"FramesTotal", wren::kDispidGifFramesTotal, VT_I4, L"The frames to convert; 0 until known.");
  itf.functions.push_back({L"Cancel", wren::kDispidGifCancel, Kind::Method, {}, VT_EMPTY,
                           L"Asks the conversion to stop; its file is deleted."});
  itf.functions.push_back({L"Finish", wren::kDispidGifFinish, Kind::Method, {}, VT_EMPTY,
                           L"Waits for the conversion to end and raises its error, if it failed."});
  getter(L"FrameCount", wren::kDispidGifFrameCount, VT_I4, L"The picture's frames, after Finish.");
  getter(L"ByteCount", wren::kDispidGifByteCount, VT_R8, L"The picture file's size in bytes, after Finish.");
  getter(L"Duration", wren::kDispidGifDuration, VT_R8, L"The picture's length in seconds, after Finish.");
  getter(L"Cut", wren::kDispidGifCut, VT_BOOL, L"Whether the movie was longer than the picture takes (60 s).");
  return itf;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using tlbgen::Kind;
  tlbgen::Interface itf{wren::kInterfaceName, wren::kIidCoReelix, {}, L"The animation player", false};
  itf.functions = {
      {L"CloseFlash", wren::kDispidCloseFlash, Kind::Method, {}, VT_EMPTY, L"Closes the overlay, if one plays."},
      {L"PlayFlash", wren::kDispidPlayFlash, Kind::Method, {{L"Mode", VT_I2}, {L"FileName", VT_BSTR}}, VT_EMPTY,
       L"Plays a movie in the overlay: once (Mode 0) or looping (any other Mode)."},
      {L"ReadSWFHeader", wren::kDispidReadSwfHeader, Kind::Method,
       {{L"FileName", VT_BYREF | VT_BSTR}, {L"Width", VT_BYREF | VT_VARIANT}, {L"Height", VT_BYREF | VT_VARIANT}},
       VT_EMPTY, L"Reads a movie's frame size in twips."},
  };
  tlbgen::Library lib;
  lib.name = wren::kLibName;
  lib.libid = wren::kLibId;
  lib.major = wren::kLibMajor;
  lib.minor = wren::kLibMinor;
  lib.lcid = wren::kLibLcid;
  lib.doc = wren::kLibDescription;
  lib.interfaces = {itf, MovieInterface(), GifConverterInterface()};
  lib.coclasses = {{wren::kClassName, wren::kClsidCoReelix, {wren::kInterfaceName}, L"The animation player"},
                   {wren::kMovieClassName, wren::kClsidMovie, {wren::kMovieInterfaceName},
                    wren::kMovieDescription, true},
                   {wren::kGifClassName, wren::kClsidGifConverter, {wren::kGifInterfaceName},
                    wren::kGifDescription}};
  return tlbgen::WriteMain(lib, argc, argv);
}
