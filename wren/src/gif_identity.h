// The GIF converter's COM identity: class, ProgID, interface, member ids and its own
// error codes, in the player's type library "Reelix". The add-in, the tests and the
// installers refer to the same values; they never change.
#pragma once

#include <windows.h>

#include "com/dual.h"

namespace wren {

// Class GifConverter, "Reelix.GifConverter", and its default dual interface
// _GifConverter.
constexpr GUID kClsidGifConverter = {0x9A3F5D45, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
constexpr GUID kIidGifConverter = {0x9A3F5D46, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
constexpr wchar_t kGifClassName[] = L"GifConverter";
constexpr wchar_t kGifInterfaceName[] = L"_GifConverter";
constexpr wchar_t kGifProgId[] = L"Reelix.GifConverter";
constexpr wchar_t kGifDescription[] = L"Reelix movie to GIF converter";

// Member ids of _GifConverter (kDispidGif<Name>), from its member table.
enum GifDispid : DISPID {
#define COM_DUAL_IDS kDispidGif
#include "com/dual/ids.inc"
#include "gif_members.def"
#undef COM_DUAL_IDS
};

// What Finish raises besides the movie reading's own codes (movie_file.cpp, 0x02xx)
// and the system's file errors: the conversion was cancelled; the picture could not
// be made (the encoder refused a frame).
constexpr HRESULT kGifCancelled = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0301);
constexpr HRESULT kGifNotMade = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0302);

}  // namespace wren
