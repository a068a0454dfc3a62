// The movie control's saved state in a container's stream, storage or property bag.
// The stream and the storage hold the binary form (moviecontrol/state.h); a property
// bag holds each setting by name, and an embedded movie as base64 text.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <objidl.h>

#include "moviecontrol/state.h"

namespace wren {

// The stream a storage keeps the state in.
constexpr wchar_t kStateStreamName[] = L"ReelixMovie";

// Reads one state from the stream's current position: exactly its bytes, never
// past them. Throws moviecontrol::StateError for a damaged or cut-short state, and
// com::Error when the stream itself fails.
moviecontrol::SavedState ReadState(IStream* stream);
// Writes a state (EncodeState's bytes) at the stream's position. Throws com::Error.
void WriteState(IStream* stream, const std::vector<uint8_t>& bytes);

// The names a property bag holds, each read or written as one value.
moviecontrol::SavedState ReadPropertyBag(IPropertyBag* bag, IErrorLog* log);
void WritePropertyBag(IPropertyBag* bag, const moviecontrol::SavedState& state);

}  // namespace wren
