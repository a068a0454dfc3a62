/*
 * Moves the control's state between a SavedState and a container's stream or property bag. For a
 * stream it only carries bytes: reading feeds DecodeState through a callback, writing sends a
 * buffer that is already encoded. For a bag it handles each setting by name, converting and
 * checking values as they arrive and running CheckSettings over the whole at the end, while
 * writing runs that check before the first value goes out. Damaged content read in surfaces as
 * StateError, a failing stream or bag write as com::Error.
 */
#include "persist.h"

#include <oleauto.h>

#include <algorithm>
#include <string>

#include "com/error.h"
#include "com/variant.h"
#include "moviecontrol/text64.h"

namespace wren {
namespace {

using moviecontrol::StateError;

// The names of a property bag's values, as HTML <param> elements give them.
constexpr wchar_t kMovie[] = L"Movie";
constexpr wchar_t kPlaying[] = L"Playing";
constexpr wchar_t kLoop[] = L"Loop";
constexpr wchar_t kEmbedMovie[] = L"EmbedMovie";
constexpr wchar_t kQuality[] = L"Quality";
constexpr wchar_t kScaleMode[] = L"ScaleMode";
constexpr wchar_t kBackgroundColor[] = L"BackgroundColor";
constexpr wchar_t kFrameNum[] = L"FrameNum";
constexpr wchar_t kExtentX[] = L"_ExtentX";
constexpr wchar_t kExtentY[] = L"_ExtentY";
constexpr wchar_t kMovieData[] = L"MovieData";

// The value of `name` as `vt`, or false when the bag does not have it. A value
// that does not convert is damage.
bool Read(IPropertyBag* bag, IErrorLog* log, const wchar_t* name, VARTYPE vt, com::Variant& out) {
  com::Variant raw;
  // Every failure code counts as "not there", so the caller keeps the setting's default and a bag
  // with only some of the names still loads.
  if (FAILED(bag->Read(name, raw.receive(), log))) return false;
  if (raw.vt() == VT_EMPTY) return false;
  // The bag may answer in another type than the one wanted, such as the text "2" for a number.
  if (FAILED(com::ChangeType(out.receive(), &raw.get(), vt)))
    throw StateError("the property " + com::Narrow(name) + " does not hold a " +
                     (vt == VT_BSTR ? "text" : vt == VT_BOOL ? "Boolean" : "number"));
  return true;
}

// Text of any length as a Variant, copied once.
com::Variant Text(const std::u16string& text) {
  com::Variant v;
  VARIANT* slot = v.receive();
  slot->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()));
  if (!slot->bstrVal) throw std::bad_alloc();
  // Set only once the string exists, so a throw above leaves no Variant that claims a null string.
  slot->vt = VT_BSTR;
  return v;
}

void Write(IPropertyBag* bag, const wchar_t* name, com::Variant value) {
  com::Check(bag->Write(name, value.ptr()), (std::wstring(L"Writing the property ") + name).c_str());
}

}  // namespace

moviecontrol::SavedState ReadState(IStream* stream) {
  return moviecontrol::DecodeState([stream](uint8_t* buffer, size_t size) -> size_t {
    ULONG got = 0;
    // The cap keeps the size within a ULONG. A short read is no failure here: its count goes back
    // to the decoder as it is.
    const HRESULT hr = stream->Read(buffer, ULONG(std::min<size_t>(size, size_t(1) << 30)), &got);
    if (FAILED(hr)) throw com::Error(hr, L"Cannot read the movie control's saved state from its stream.");
    // A stream that reports more than was asked for cannot make the decoder count past its buffer.
    return std::min<size_t>(got, size);
  });
}

void WriteState(IStream* stream, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ULONG written = 0;
    const ULONG piece = ULONG(std::min<size_t>(bytes.size() - done, size_t(1) << 30));
    const HRESULT hr = stream->Write(bytes.data() + done, piece, &written);
    if (FAILED(hr)) throw com::Error(hr, L"Cannot write the movie control's saved state.");
    // Success with nothing written would otherwise repeat this loop forever.
    if (written == 0) throw com::Error(STG_E_MEDIUMFULL, L"Cannot write the movie control's saved state.");
    done += written;
  }
}

moviecontrol::SavedState ReadPropertyBag(IPropertyBag* bag, IErrorLog* log) {
  moviecontrol::SavedState state;
  moviecontrol::Settings& s = state.settings;
  com::Variant v;
  if (Read(bag, log, kMovie, VT_BSTR, v)) {
    const BSTR b = v.get().bstrVal;
    const UINT n = SysStringLen(b);
    if (n > moviecontrol::kMaxPathUnits) throw StateError("the movie's path is longer than a path can be");
    s.movie.assign(reinterpret_cast<const char16_t*>(b), n);
  }
  // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and any nonzero value counts as true.
  if (Read(bag, log, kPlaying, VT_BOOL, v)) s.playing = v.get().boolVal != VARIANT_FALSE;
  if (Read(bag, log, kLoop, VT_BOOL, v)) s.loop = v.get().boolVal != VARIANT_FALSE;
  if (Read(bag, log, kEmbedMovie, VT_BOOL, v)) s.embed_movie = v.get().boolVal != VARIANT_FALSE;
  if (Read(bag, log, kQuality, VT_I4, v)) {
    // Checked before the cast, so the enum never holds an unknown value.
    if (!moviecontrol::IsQuality(v.get().lVal)) throw StateError("the quality is not one the control knows");
    s.quality = moviecontrol::Quality(v.get().lVal);
  }
  if (Read(bag, log, kScaleMode, VT_I4, v)) {
    if (!moviecontrol::IsScaleMode(v.get().lVal)) throw StateError("the scale mode is not one the control knows");
    s.scale_mode = moviecontrol::ScaleMode(v.get().lVal);
  }
  // Only the bits matter: 0x80000005 travels as the signed number -2147483643 and becomes
  // 0x80000005 again here.
  if (Read(bag, log, kBackgroundColor, VT_I4, v)) s.background = uint32_t(v.get().lVal);
  if (Read(bag, log, kFrameNum, VT_I4, v)) {
    // Without this, -1 would turn into frame 4294967295.
    if (v.get().lVal < 0) throw StateError("the frame number is negative");
    s.frame = uint32_t(v.get().lVal);
  }
  if (Read(bag, log, kExtentX, VT_I4, v)) s.extent_x = v.get().lVal;
  if (Read(bag, log, kExtentY, VT_I4, v)) s.extent_y = v.get().lVal;
  // Depends on EmbedMovie having been read above; when that is false, movie data in the bag is
  // ignored.
  if (s.embed_movie && Read(bag, log, kMovieData, VT_BSTR, v)) {
    const BSTR b = v.get().bstrVal;
    state.movie_bytes = moviecontrol::DecodeText64(reinterpret_cast<const char16_t*>(b), SysStringLen(b),
                                                   moviecontrol::kMaxMovieBytes);
  }
  // Covers what was taken over unchecked above, such as the extents.
  moviecontrol::CheckSettings(s);
  return state;
}

void WritePropertyBag(IPropertyBag* bag, const moviecontrol::SavedState& state) {
  const moviecontrol::Settings& s = state.settings;
  try {
    moviecontrol::CheckSettings(s);
  } catch (const StateError& e) {
    // Here the bad state is the control's own and not damaged input, so the StateError becomes a
    // COM error, raised before the bag has received anything.
    throw com::Error(E_UNEXPECTED, L"Cannot save the movie control: " + com::Widen(e.what()) + L".");
  }
  Write(bag, kMovie, Text(s.movie));
  Write(bag, kPlaying, com::Variant::Bool(s.playing));
  Write(bag, kLoop, com::Variant::Bool(s.loop));
  Write(bag, kEmbedMovie, com::Variant::Bool(s.embed_movie));
  Write(bag, kQuality, com::Variant::I4(long(s.quality)));
  Write(bag, kScaleMode, com::Variant::I4(long(s.scale_mode)));
  Write(bag, kBackgroundColor, com::Variant::I4(long(s.background)));
  Write(bag, kFrameNum, com::Variant::I4(long(s.frame)));
  Write(bag, kExtentX, com::Variant::I4(s.extent_x));
  Write(bag, kExtentY, com::Variant::I4(s.extent_y));
  if (s.embed_movie && !state.movie_bytes.empty()) {
    Write(bag, kMovieData, Text(moviecontrol::EncodeText64(state.movie_bytes.data(), state.movie_bytes.size())));
  }
}

}  // namespace wren
