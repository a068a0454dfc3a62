/*
 * Wraps three automation objects, each created by ProgID and called by member name through
 * com::Call and com::Get. Each wrapper owns one interface pointer and keeps no other state, so
 * progress and results are asked of the object every time.
 */
#include "wren_client/player.h"

#include "com/call.h"

namespace wren_client {

const wchar_t kPlayerProgId[] = L"Reelix.CoReelix";
const wchar_t kPlayerFile[] = L"wren.dll";

Player Player::Create() { return Player(com::CreateByProgId(kPlayerProgId)); }

void Player::CloseFlash() { com::Call(obj_.get(), L"CloseFlash"); }

void Player::PlayFlash(const std::wstring& path) {
  // The mode goes first and the path second, as a 16-bit integer and a string.
  com::Call(obj_.get(), L"PlayFlash", {com::Variant::I2(0), com::Variant::Str(path)});
}

Player::FrameSize Player::ReadSWFHeader(const std::wstring& path) {
  // The path goes by reference: the player may replace the string, and whatever
  // the variant holds afterwards is freed with it.
  com::Variant path_holder = com::Variant::Str(path);
  FrameSize size;
  // The player writes straight into the two variants of size, which keep the types it chose;
  // callers convert them.
  com::Call(obj_.get(), L"ReadSWFHeader",
            {com::Variant::ByRefBstr(&path_holder.ptr()->bstrVal), com::Variant::ByRef(size.width.ptr()),
             com::Variant::ByRef(size.height.ptr())});
  return size;
}

const wchar_t kGifConverterProgId[] = L"Reelix.GifConverter";

GifConverter GifConverter::Create() { return GifConverter(com::CreateByProgId(kGifConverterProgId)); }

void GifConverter::Start(const std::wstring& movie, const std::wstring& target, long width, long height) {
  com::Call(obj_.get(), L"Start",
            {com::Variant::Str(movie), com::Variant::Str(target), com::Variant::I4(width), com::Variant::I4(height)});
}
// The state of a conversion is read as properties, while starting, cancelling and finishing are
// method calls.
bool GifConverter::Done() { return com::Get(obj_.get(), L"Done").AsBool(); }
long GifConverter::FramesDone() { return com::Get(obj_.get(), L"FramesDone").AsLong(); }
long GifConverter::FramesTotal() { return com::Get(obj_.get(), L"FramesTotal").AsLong(); }
void GifConverter::Cancel() { com::Call(obj_.get(), L"Cancel"); }
void GifConverter::Finish() { com::Call(obj_.get(), L"Finish"); }
bool GifConverter::Cut() { return com::Get(obj_.get(), L"Cut").AsBool(); }

FileSystem::FileSystem() : fso_(com::CreateByProgId(L"Scripting.FileSystemObject")) {}

bool FileSystem::FileExists(const std::wstring& path) {
  com::Variant found = com::Call(fso_.get(), L"FileExists", {com::Variant::Str(path)});
  // The type is tested before the value: a VT_I4 of 1 counts as false, and only a real Boolean can
  // say yes.
  return found.vt() == VT_BOOL && found.get().boolVal != VARIANT_FALSE;
}

}  // namespace wren_client
