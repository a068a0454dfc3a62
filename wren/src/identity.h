// The player's COM identity: type library, class and interface. Other modules and
// the tests refer to the same values; they never change.
#pragma once

#include <windows.h>

#include "com/dual.h"

namespace wren {

// Type library "Reelix" 1.0, language neutral.
constexpr GUID kLibId = {0x9A3F5D40, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
constexpr WORD kLibMajor = 1, kLibMinor = 0;
constexpr LCID kLibLcid = 0;
constexpr wchar_t kLibName[] = L"Reelix";
constexpr wchar_t kLibDescription[] = L"Reelix animation player";

// Class CoReelix, "Reelix.CoReelix", and its default dual interface _CoReelix.
constexpr GUID kClsidCoReelix = {0x9A3F5D41, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
constexpr GUID kIidCoReelix = {0x9A3F5D42, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
constexpr wchar_t kClassName[] = L"CoReelix";
constexpr wchar_t kInterfaceName[] = L"_CoReelix";
constexpr wchar_t kProgId[] = L"Reelix.CoReelix";

// Member ids of _CoReelix (kDispid<Name>), from its member table.
enum CoReelixDispid : DISPID {
#define COM_DUAL_IDS kDispid
#include "com/dual/ids.inc"
#include "reelix_members.def"
#undef COM_DUAL_IDS
};

// The window class of the overlay (other programs find the overlay by it).
constexpr wchar_t kOverlayClass[] = L"ReelixOverlay";

}  // namespace wren
