// The movie control's COM identity: class, ProgIDs, interface, member ids and
// registration, in the player's type library "Reelix". Other modules, the tests and
// the installers refer to the same values; they never change.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "com/dual.h"

namespace wren {

// Class Movie, "Reelix.Movie.1" (version-independent "Reelix.Movie"), and its
// default dual interface _Movie.
constexpr GUID kClsidMovie = {0x9A3F5D43, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
constexpr GUID kIidMovie = {0x9A3F5D44, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
constexpr wchar_t kMovieClassName[] = L"Movie";
constexpr wchar_t kMovieInterfaceName[] = L"_Movie";
constexpr wchar_t kMovieProgId[] = L"Reelix.Movie.1";
constexpr wchar_t kMovieCurrentProgId[] = L"Reelix.Movie";
constexpr wchar_t kMovieDescription[] = L"Reelix Movie Control";

// What the control tells its containers (IOleObject::GetMiscStatus and the
// registry's MiscStatus\1): it activates in place as soon as it is visible, wants its
// site before it is loaded, keeps its window while active, and is drawn again
// when resized; nothing can link inside it.
constexpr DWORD kMovieMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                                   OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;  // 131473

// Resource id of the toolbox bitmap (16 x 16) in wren.dll.
constexpr int kMovieToolboxBitmap = 1;

// The window class of the control's in-place window.
constexpr wchar_t kMovieWindowClass[] = L"ReelixMovie";

// Member ids of _Movie (kDispid<Name>), from its member table.
enum MovieDispid : DISPID {
#define COM_DUAL_IDS kDispid
#include "com/dual/ids.inc"
#include "movie_members.def"
#undef COM_DUAL_IDS
};

}  // namespace wren
