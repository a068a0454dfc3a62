// Writes wren.dll's type library "Reelix": the dual interface _CoReelix and the
// class CoReelix. Runs under Wine during the build.
#include "identity.h"
#include "tlbgen/tlbgen.h"

int wmain(int argc, wchar_t** argv) {
  using tlbgen::Kind;
  tlbgen::Interface itf{player::kInterfaceName, player::kIidCoReelix, {}, L"The animation player", false};
  itf.functions = {
      {L"CloseFlash", player::kDispidCloseFlash, Kind::Method, {}, VT_EMPTY, L"Closes the overlay, if one plays."},
      {L"PlayFlash", player::kDispidPlayFlash, Kind::Method, {{L"Mode", VT_I2}, {L"FileName", VT_BSTR}}, VT_EMPTY,
       L"Plays a movie in the overlay: once (Mode 0) or looping (any other Mode)."},
      {L"ReadSWFHeader", player::kDispidReadSwfHeader, Kind::Method,
       {{L"FileName", VT_BYREF | VT_BSTR}, {L"Width", VT_BYREF | VT_VARIANT}, {L"Height", VT_BYREF | VT_VARIANT}},
       VT_EMPTY, L"Reads a movie's frame size in twips."},
  };
  tlbgen::Library lib;
  lib.name = player::kLibName;
  lib.libid = player::kLibId;
  lib.major = player::kLibMajor;
  lib.minor = player::kLibMinor;
  lib.lcid = player::kLibLcid;
  lib.doc = player::kLibDescription;
  lib.interfaces = {itf};
  lib.coclasses = {{player::kClassName, player::kClsidCoReelix, {player::kInterfaceName}, L"The animation player"}};
  return tlbgen::WriteMain(lib, argc, argv);
}
