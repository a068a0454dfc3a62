// The GIF converter as the add-in drives it: created through the module's class
// factory, called by name, polled for progress on the caller's thread. Its pictures
// are read back with the system's own decoder (WIC). Then cancelling, failures and
// their words, the file left behind (none), releasing it or exiting the process
// while it converts, the module's unloading, and its members in the type library.
#include <windows.h>
#include <oleauto.h>
#include <propidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/handles.h"
#include "com/registration.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "gif_converter.h"
#include "gif_identity.h"
#include "identity.h"
#include "support.h"
#include "testhost/support.h"
#include "testkit.h"
#include "win/handles.h"
#include "wren/crafted.h"

using namespace wrentest;

namespace {

// As the first argument this turns the test program into a child that calls ExitWhileConverting
// instead of running the tests. The movie's path and the picture's path must follow it, in that
// order.
const wchar_t kChildFlag[] = L"--exit-while-converting";

// WIC's factory and GIF container, as the system registers them.
const CLSID kClsidWicFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const GUID kGifContainer = {0x1f8a5601, 0x7d4d, 0x4cbd, {0x9c, 0x82, 0x1b, 0xc8, 0xd4, 0xee, 0xb9, 0xa5}};

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// True for a folder as well as for a file, which the test with a folder in the picture's place
// relies on.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The size comes in two 32-bit halves. The high one is widened before the shift, as shifting a
// 32-bit value by 32 is undefined: halves of 1 and 0 give 4294967296. A file that cannot be read
// gives 0, the same as an empty one.
uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Wine maps Z: to the root of the host's file system by default, so an absolute Unix path becomes
// reachable this way. The path may name nothing: the tests that use it check with Exists first and
// skip themselves.
std::wstring EffectMovie(wchar_t letter) {
  return std::wstring(L"Z:") + TESSALY_DATA_DIR + L"\\" + std::wstring(1, letter) + L".dll";
}

// ---- The converter, by name -------------------------------------------------------------

com::Ptr<IDispatch> NewConverter() {
  // Goes straight to the module's exported class factory, so the converter need not be registered.
  // Any step that fails gives back an empty pointer, so a caller has to check it before use.
  com::Ptr<IDispatch> converter;
  HMODULE wren = Wren();
  if (!wren) return converter;
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  // The cast goes through void (*)() because a direct cast between unrelated function types draws
  // a compiler warning.
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(wren, "DllGetClassObject")));
  com::Ptr<IClassFactory> factory;
  if (!get || FAILED(get(wren::kClsidGifConverter, IID_IClassFactory, factory.put_void()))) return converter;
  factory->CreateInstance(nullptr, IID_IDispatch, converter.put_void());
  return converter;
}

// A property read by name; empty when it fails.
com::Variant Get(IDispatch* object, const wchar_t* name, HRESULT* hr_out = nullptr) {
  // Two calls as a late-bound caller makes them: the name is turned into an id, then the id is
  // invoked as a property read. The second is skipped when the first fails, and hr_out then
  // carries the lookup's error. No EXCEPINFO is passed, so only the HRESULT of a failed read can
  // be seen.
  com::Variant result;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
  DISPPARAMS none{};
  if (SUCCEEDED(hr)) hr = object->Invoke(id, IID_NULL, 1033, DISPATCH_PROPERTYGET, &none, result.receive(), nullptr, nullptr);
  if (hr_out) *hr_out = hr;
  return result;
}

// One converter and the calls the add-in makes on it.
struct Converter {
  // Each Converter makes its own object and releases it when it goes out of scope. The tests of a
  // release during a conversion depend on that, so holding a second reference there would spoil
  // them.
  com::Ptr<IDispatch> object = NewConverter();

  // A size of 0 leaves that side to the converter: 120 and 0 give a width of 120 and a height from
  // the stage's shape. The two Bstr locals own the strings and have to outlive the call, since
  // only their raw pointers go into the arguments.
  CallResult Start(const std::wstring& source, const std::wstring& target, long width = 0, long height = 0) {
    com::Bstr s(source), t(target);
    return Call(object.get(), L"Start", {Str(s.get()), Str(t.get()), I4(width), I4(height)});
  }
  // Waits for the conversion when it is not done yet. A failure arrives as DISP_E_EXCEPTION in hr,
  // with the converter's own code in scode and its words in description, so tests look at scode to
  // tell a cancel from other failures.
  CallResult Finish() { return Call(object.get(), L"Finish", {}); }
  CallResult Cancel() { return Call(object.get(), L"Cancel", {}); }
  bool Done() { return Get(object.get(), L"Done").AsBool(); }
  long FramesDone() { return Get(object.get(), L"FramesDone").AsLong(); }
  long FramesTotal() { return Get(object.get(), L"FramesTotal").AsLong(); }
  long FrameCount() { return Get(object.get(), L"FrameCount").AsLong(); }
  // A Double on the COM side too; it holds whole numbers exactly up to 2^53, so tests compare it
  // with a file's size by plain equality.
  double ByteCount() { return Get(object.get(), L"ByteCount").AsDouble(); }
  double Duration() { return Get(object.get(), L"Duration").AsDouble(); }
  bool Cut() { return Get(object.get(), L"Cut").AsBool(); }
  // Polls Done, as the add-in does between its messages; its last answer.
  bool WaitDone(DWORD ms = 60000) {
    // True says only that the conversion has ended. One that failed is done as well, so callers go
    // on to Finish to learn the outcome.
    return WaitUntil([&] { return Done(); }, ms);
  }
};

// ---- The picture, as Windows reads it ------------------------------------------------------

struct Picture {
  // To be checked before the other fields: reading stops early on some faults and leaves them at
  // zero. When it is empty, delays holds one entry per frame.
  std::string fault;  // empty when WIC read it
  UINT frames = 0;
  UINT width = 0, height = 0;  // the logical screen
  std::vector<int> delays;     // hundredths, per frame
  int delay_sum() const {
    int sum = 0;
    for (int d : delays) sum += d;
    return sum;
  }
};

// Takes the two unsigned types handled below and reports any other through ok, returning 0. A null
// reader counts as a failed read, so callers may pass the result of a query that did not succeed.
UINT ReadNumber(IWICMetadataQueryReader* reader, const wchar_t* name, bool* ok) {
  PROPVARIANT v;
  // Has to come before anything can fail, because PropVariantClear below runs on every path, even
  // when no value was read.
  PropVariantInit(&v);
  UINT n = 0;
  *ok = reader && SUCCEEDED(reader->GetMetadataByName(name, &v));
  if (*ok && v.vt == VT_UI2) n = v.uiVal;
  else if (*ok && v.vt == VT_UI4) n = v.ulVal;
  else *ok = false;
  PropVariantClear(&v);
  return n;
}

// Needs COM initialised on the calling thread, which Start does for the tests and which
// ExitWhileConverting does for itself. It reads sizes and delays but copies no pixels, so it
// vouches for the file's structure and not for what the frames show.
Picture ReadPicture(const std::wstring& path) {
  Picture p;
  com::Ptr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(kClsidWicFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                              factory.put_void()))) {
    p.fault = "no WIC factory";
    return p;
  }
  com::Ptr<IWICBitmapDecoder> decoder;
  HRESULT hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                  decoder.put());
  if (FAILED(hr)) {
    p.fault = "no decoder takes the file: " + Narrow(com::DescribeHResult(hr));
    return p;
  }
  GUID format{};
  // WIC picks a decoder by the file's content, so another picture format under a .gif name would
  // open without complaint. This comparison is what turns it down.
  if (FAILED(decoder->GetContainerFormat(&format)) || !IsEqualGUID(format, kGifContainer)) {
    p.fault = "not read as a GIF";
    return p;
  }
  if (FAILED(decoder->GetFrameCount(&p.frames))) p.fault = "no frame count";
  com::Ptr<IWICMetadataQueryReader> screen;
  // The result is not looked at here: on failure the reader stays null, and ReadNumber then
  // reports both sizes as missing.
  decoder->GetMetadataQueryReader(screen.put());
  bool ok_w = false, ok_h = false;
  p.width = ReadNumber(screen.get(), L"/logscrdesc/Width", &ok_w);
  p.height = ReadNumber(screen.get(), L"/logscrdesc/Height", &ok_h);
  if (!ok_w || !ok_h) p.fault = "no logical screen size";
  // Ends at the first fault, so the text names the earliest frame that could not be read.
  for (UINT i = 0; i < p.frames && p.fault.empty(); ++i) {
    com::Ptr<IWICBitmapFrameDecode> frame;
    com::Ptr<IWICMetadataQueryReader> meta;
    // Starts false for each frame, so a frame that cannot be opened or has no metadata reader is
    // reported like one whose delay is missing, although ReadNumber was not called for it.
    bool ok = false;
    if (SUCCEEDED(decoder->GetFrame(i, frame.put())) && SUCCEEDED(frame->GetMetadataQueryReader(meta.put())))
      p.delays.push_back(int(ReadNumber(meta.get(), L"/grctlext/Delay", &ok)));
    if (!ok) p.fault = "frame " + std::to_string(i) + " has no delay";
  }
  return p;
}

// ---- The process-exit child -------------------------------------------------------------------

// Starts a conversion and exits while it runs, the converter alive.
void ExitWhileConverting(const std::wstring& source, const std::wstring& target) {
  // Start calls this before its own CoInitializeEx, so the child has to initialise COM here.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Converter c;
  // Each way to miss the wanted state has its own exit code, which the parent test prints: 2 no
  // converter, 3 Start failed, 4 no picture file within 10 seconds, 5 the conversion had already
  // ended.
  if (!c.object) std::exit(2);
  if (c.Start(source, target).hr != S_OK) std::exit(3);
  if (!WaitUntil([&] { return Exists(target); }, 10000)) std::exit(4);
  if (c.Done()) std::exit(5);  // it had to run still
  // std::exit does not unwind the stack, so the destructor of c does not run and the converter is
  // still unreleased when the process goes down. Returning from here instead would test an
  // ordinary release.
  std::exit(0);
}

void Start() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // Four arguments are the program, the flag and the two paths. The call does not return, so a
  // child gets no further than this line and runs no tests.
  if (argv && argc >= 4 && std::wstring(argv[1]) == kChildFlag) ExitWhileConverting(argv[2], argv[3]);
  // CommandLineToArgvW hands out the array and its strings as one block, which a single LocalFree
  // gives back.
  if (argv) LocalFree(argv);
  // A single-threaded apartment matches the Apartment threading model the converter is registered
  // with, so its calls run directly on the test's thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}
TESTKIT_ON_START(Start);

// A movie whose frames take long to draw: a conversion of it is still running when
// the test acts on it.
std::vector<uint8_t> SlowMovie() { return wren::crafted::SlowFrames(20000, 300); }

}  // namespace

// ---- Converting --------------------------------------------------------------------------------

TEST_CASE("an effect movie becomes a GIF that Windows reads: its frames, delays and size are what Finish reports") {
  const std::wstring movie = EffectMovie(L'A');
  if (!Exists(movie)) SKIP("no effect movies in " + Narrow(TESSALY_DATA_DIR));
  ScratchFolder folder;
  const std::wstring target = folder.path() + L"\\A.gif";
  Converter c;
  REQUIRE(c.object);
  CHECK(!c.Done());  // nothing started yet
  CHECK_EQ(c.FrameCount(), 0L);

  const CallResult started = c.Start(movie, target, 200, 150);
  if (!CHECK_EQ(started.hr, S_OK)) testkit::note(Narrow(started.description));
  REQUIRE(c.WaitDone());
  // Two counts are kept apart here: FramesTotal is compared with FramesDone as progress, while
  // FrameCount is compared with the frames found in the file. The two need not be equal.
  const long total = c.FramesTotal();
  CHECK(total > 0);
  CHECK_EQ(c.FramesDone(), total);
  const CallResult finished = c.Finish();
  if (!CHECK_EQ(finished.hr, S_OK)) testkit::note(Narrow(finished.description));
  CHECK_EQ(c.Finish().hr, S_OK);  // again: the same outcome

  const Picture picture = ReadPicture(target);
  if (!CHECK(picture.fault.empty())) testkit::note(picture.fault);
  CHECK_EQ(picture.width, 200u);
  CHECK_EQ(picture.height, 150u);
  CHECK(c.FrameCount() > 1);
  CHECK_EQ(long(picture.frames), c.FrameCount());
  // The file's delays are whole hundredths of a second, so one hundredth of difference is let
  // through, and 1e-9 absorbs the floating-point error. With a sum of 253, a Duration of 2.54
  // passes and 2.55 does not.
  CHECK(std::fabs(picture.delay_sum() / 100.0 - c.Duration()) < 0.01 + 1e-9);
  CHECK_EQ(double(FileSize(target)), c.ByteCount());
  CHECK(!c.Cut());
  testkit::note("A.dll at 200 x 150: " + std::to_string(c.FrameCount()) + " frames of " + std::to_string(total) +
                ", " + std::to_string(c.Duration()) + " s, " + std::to_string(long(c.ByteCount())) + " bytes");
}

TEST_CASE("a movie longer than a minute is cut at 60 seconds, and says so") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"long.swf", MakeMovie({1900, 30, 80, 60}));  // 63.3 s
  const std::wstring target = folder.path() + L"\\long.gif";
  Converter c;
  REQUIRE_EQ(c.Start(movie, target, 40, 30).hr, S_OK);
  REQUIRE(c.WaitDone());
  REQUIRE_EQ(c.Finish().hr, S_OK);
  CHECK(c.Cut());
  CHECK(std::fabs(c.Duration() - 60) < 0.01 + 1e-9);
  const Picture picture = ReadPicture(target);
  if (!CHECK(picture.fault.empty())) testkit::note(picture.fault);
  CHECK_EQ(long(picture.frames), c.FrameCount());
  // 60 seconds in hundredths, checked exactly. At 30 frames a second a frame lasts 3.33
  // hundredths, so 1800 frames rounded to 3 each would come to only 5400; the rounding has to be
  // evened out over the frames.
  CHECK_EQ(picture.delay_sum(), 6000);
}

TEST_CASE("a size beyond the budget's share for frames is made smaller, the shape kept, rather than refused") {
  ScratchFolder folder;
  const std::wstring target = folder.path() + L"\\big.gif";
  Converter c;
  // The size asked for is 192 million pixels a frame, in the same 4:3 shape as the 160 x 120
  // stage, so any change of shape in the result comes from the shrinking.
  REQUIRE_EQ(c.Start(folder.Write(L"big.swf", MakeMovie({2, 30, 160, 120})), target, 16000, 12000).hr, S_OK);
  REQUIRE(c.WaitDone());
  const CallResult r = c.Finish();
  if (!CHECK_EQ(r.hr, S_OK)) testkit::note(Narrow(r.description));
  const Picture picture = ReadPicture(target);
  if (!CHECK(picture.fault.empty())) testkit::note(picture.fault);
  CHECK(picture.width > 100 && picture.width < 16000);
  // Compares with 4:3 without dividing. Rounding each side by up to half a pixel moves the
  // difference by at most 3.5, so 4 allows for it: 1001 x 750 gives 3 and passes, 1001 x 752 gives
  // 5 and does not.
  CHECK(std::abs(int(picture.width) * 3 - int(picture.height) * 4) <= 4);
  testkit::note("16000 x 12000 asked, " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " made");
}

TEST_CASE("progress rises while the conversion runs; Done only once every frame is in") {
  const std::wstring movie = EffectMovie(L'L');
  if (!Exists(movie)) SKIP("no effect movies in " + Narrow(TESSALY_DATA_DIR));
  ScratchFolder folder;
  Converter c;
  REQUIRE_EQ(c.Start(movie, folder.path() + L"\\L.gif").hr, S_OK);  // at the stage's size: it takes a while
  std::vector<long> seen;
  long last = 0, total_seen = 0;
  bool fell = false;
  const DWORD start = GetTickCount();
  // The time limit keeps a stuck conversion from hanging the test, and the REQUIRE after the loop
  // tells a finish from a timeout. The unsigned subtraction stays right when the tick count wraps
  // past zero.
  while (!c.Done() && GetTickCount() - start < 60000) {
    const long done = c.FramesDone(), total = c.FramesTotal();
    // Once set it stays set, so a single step backwards is remembered. Equal values are fine, as
    // polls may come faster than frames.
    fell = fell || done < last;
    // Only a positive total is kept, so total_seen above zero proves the total was known before
    // Done turned true.
    if (total > 0) total_seen = total;
    // The first poll is recorded even when it is 0, and after it only changes are. Polls of 0, 0,
    // 3, 3, 7 leave 0, 3, 7, which are the three values the check below asks for.
    if (done != last || seen.empty()) seen.push_back(done);
    last = done;
    Sleep(5);
  }
  REQUIRE(c.Done());
  CHECK(!fell);
  if (!CHECK(seen.size() >= 3)) testkit::note("progress seen: " + std::to_string(seen.size()) + " values");
  CHECK(total_seen > 0);  // known while it ran
  CHECK_EQ(c.FramesDone(), c.FramesTotal());
  CHECK_EQ(c.Finish().hr, S_OK);
}

TEST_CASE("a Chinese file name for the picture is written as it is") {
  const std::wstring movie = EffectMovie(L'H');
  if (!Exists(movie)) SKIP("no effect movies in " + Narrow(TESSALY_DATA_DIR));
  ScratchFolder folder;
  const std::wstring dir = folder.Folder(L"\u52a8\u753b");                 // 动画
  const std::wstring target = dir + L"\\\u53ef\u7231\u5c0f\u9e1f.gif";  // 可爱小鸟.gif
  Converter c;
  REQUIRE_EQ(c.Start(movie, target, 120, 0).hr, S_OK);  // the height from the stage's shape
  REQUIRE(c.WaitDone());
  const CallResult r = c.Finish();
  if (!CHECK_EQ(r.hr, S_OK)) testkit::note(Narrow(r.description));
  const Picture picture = ReadPicture(target);
  if (!CHECK(picture.fault.empty())) testkit::note(picture.fault);
  CHECK_EQ(picture.width, 120u);
  CHECK_EQ(long(picture.frames), c.FrameCount());
  // Exactly one picture in the folder, so a second one written under a mangled name would show up
  // here.
  CHECK_EQ(ListFiles(dir, L"*.gif").size(), size_t(1));
}

// ---- Cancelling and failing -------------------------------------------------------------------

TEST_CASE("Cancel stops a running conversion soon: Finish raises the cancelled error and the file is gone") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"slow.swf", SlowMovie());
  const std::wstring target = folder.path() + L"\\slow.gif";
  Converter c;
  REQUIRE_EQ(c.Start(movie, target).hr, S_OK);
  REQUIRE(WaitUntil([&] { return Exists(target); }, 10000));  // under way
  CHECK(!c.Done());
  // The measured time covers Cancel and Finish together. Finish waits for the conversion to end,
  // so this is how long the cancel really takes and not just how long asking for it does.
  const DWORD asked = GetTickCount();
  CHECK_EQ(c.Cancel().hr, S_OK);
  const CallResult r = c.Finish();  // before Done: it waits
  const DWORD took = GetTickCount() - asked;
  CHECK(c.Done());
  // DISP_E_EXCEPTION is how Invoke reports any error an object raises; the code that says it was a
  // cancel is in scode.
  CHECK_EQ(r.hr, DISP_E_EXCEPTION);
  CHECK_EQ(r.scode, wren::kGifCancelled);
  if (!CHECK(r.description == L"The conversion was cancelled.")) testkit::note(Narrow(r.description));
  if (!CHECK(took < 3000)) testkit::note("the cancel took " + std::to_string(took) + " ms");
  CHECK(!Exists(target));
  CHECK_EQ(c.FrameCount(), 0L);  // nothing was made

  // The object takes a new conversion after that.
  REQUIRE_EQ(c.Start(folder.Write(L"small.swf", MakeMovie({5, 30, 160, 120})), target).hr, S_OK);
  REQUIRE(c.WaitDone());
  CHECK_EQ(c.Finish().hr, S_OK);
  // The five frames MakeMovie was asked for, so the count belongs to the new conversion and not to
  // the cancelled one, which left 0.
  CHECK_EQ(c.FrameCount(), 5L);
  CHECK(Exists(target));
}

TEST_CASE("a conversion that fails says why in words naming the file, and leaves no picture") {
  ScratchFolder folder;
  // A movie that converts, used in the rows about the picture's path so that only the path can be
  // the reason they fail.
  const std::wstring good = folder.Write(L"good.swf", MakeMovie({3, 30, 160, 120}));
  const std::wstring folder_target = folder.Folder(L"picture.gif");
  struct Case {
    const char* what;
    std::wstring source, target;
    const wchar_t* words;
    std::wstring named;  // the path the description names
  };
  // The check after the loop takes the second row by its position, so rows may be added at the end
  // but not before it.
  const std::vector<Case> cases = {
      {"missing movie", folder.path() + L"\\missing.swf", folder.path() + L"\\1.gif", L"does not exist",
       folder.path() + L"\\missing.swf"},
      {"not a movie", folder.Write(L"text.swf", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}),
       folder.path() + L"\\2.gif", L"not a Flash movie", folder.path() + L"\\text.swf"},
      {"no stage", folder.Write(L"nostage.swf", MakeMovie({1, 12, 0, 0})), folder.path() + L"\\3.gif",
       L"stage has no size", folder.path() + L"\\nostage.swf"},
      {"too large once read", folder.Write(L"edges.swf", wren::crafted::ManyEdgeShape(1000000)),
       folder.path() + L"\\4.gif", L"too large to play", folder.path() + L"\\edges.swf"},
      {"picture's folder missing", good, folder.path() + L"\\nowhere\\5.gif", L"its folder does not exist",
       folder.path() + L"\\nowhere\\5.gif"},
      {"picture is a folder", good, folder_target, L"it is a folder", folder_target},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.what) + ": ";
    Converter conv;
    // Start accepts all of these: the files are looked at by the conversion itself, and the error
    // comes out of Finish. Arguments that are wrong in themselves are refused by Start instead, as
    // the next test but one shows.
    const CallResult started = conv.Start(c.source, c.target, 100, 75);
    if (!CHECK_EQ(started.hr, S_OK)) testkit::note(label + Narrow(started.description));
    CHECK(conv.WaitDone());
    const CallResult r = conv.Finish();
    CHECK_EQ(r.hr, DISP_E_EXCEPTION);
    CHECK(FAILED(r.scode) && r.scode != wren::kGifCancelled);
    // The path has to stand in double quotes in the description. A description that has the right
    // words but names the other file does not pass.
    if (!CHECK(Contains(r.description, c.words)) || !CHECK(Contains(r.description, L"\"" + c.named + L"\"")))
      testkit::note(label + Narrow(r.description));
    if (c.target != folder_target) CHECK(!Exists(c.target));
    CHECK_EQ(conv.FrameCount(), 0L);
  }
  CHECK(Exists(folder_target));  // a folder in the picture's place is left alone
  // A file in the picture's place is replaced, so a failure takes it away too.
  const std::wstring old_picture = folder.Write(L"old.gif", {'G', 'I', 'F'});
  Converter conv;
  // The second row's source is the text file, so this conversion fails on its movie while the
  // picture's path is a good one.
  REQUIRE_EQ(conv.Start(cases[1].source, old_picture).hr, S_OK);
  CHECK(conv.WaitDone());
  CHECK_EQ(conv.Finish().hr, DISP_E_EXCEPTION);
  CHECK(!Exists(old_picture));
}

TEST_CASE("Start refuses wrong arguments and a second start at once; Finish before any Start is an error") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"m.swf", MakeMovie({3, 30, 160, 120}));
  const std::wstring target = folder.path() + L"\\m.gif";
  struct Case {
    const char* what;
    std::wstring source, target;
    long width, height;
    const wchar_t* words;
  };
  // Each row breaks one rule and keeps to the others. 65536 is one more than the 16 bits a GIF has
  // for a side can hold.
  const Case cases[] = {
      {"negative width", movie, target, -1, 0, L"(they were -1 and 0)"},
      {"height past a GIF's", movie, target, 10, 65536, L"1 to 65535"},
      {"no picture name", movie, L"", 0, 0, L"no file name was given for the picture"},
      {"the movie itself", movie, movie, 0, 0, L"the movie itself"},
  };
  for (const Case& k : cases) {
    Converter c;
    // These errors come from Start itself with E_INVALIDARG, before any conversion exists. That is
    // why Done stays false afterwards, unlike after a conversion that failed.
    const CallResult r = c.Start(k.source, k.target, k.width, k.height);
    CHECK_EQ(r.hr, DISP_E_EXCEPTION);
    CHECK_EQ(r.scode, E_INVALIDARG);
    if (!CHECK(Contains(r.description, k.words))) testkit::note(std::string(k.what) + ": " + Narrow(r.description));
    CHECK(!c.Done());  // nothing runs
  }
  CHECK(Exists(movie));  // not replaced

  Converter c;
  const CallResult early = c.Finish();
  CHECK_EQ(early.hr, DISP_E_EXCEPTION);
  CHECK_EQ(early.scode, E_UNEXPECTED);
  CHECK(Contains(early.description, L"call Start first"));

  const std::wstring slow = folder.Write(L"slow.swf", SlowMovie());
  // The same object that just refused Finish: the early call must leave it able to start.
  REQUIRE_EQ(c.Start(slow, folder.path() + L"\\slow.gif").hr, S_OK);
  // Given a different picture from the first start, so that the last check can tell whether the
  // refused call wrote anything.
  const CallResult again = c.Start(movie, target);
  CHECK_EQ(again.hr, DISP_E_EXCEPTION);
  CHECK_EQ(again.scode, E_UNEXPECTED);
  if (!CHECK(Contains(again.description, L"running already"))) testkit::note(Narrow(again.description));
  CHECK_EQ(c.Cancel().hr, S_OK);
  // Still the first conversion's outcome, so the refused start neither replaced nor ended it.
  CHECK_EQ(c.Finish().scode, wren::kGifCancelled);
  CHECK(!Exists(target));  // the refused start wrote nothing
}

// ---- Its life beside the caller's --------------------------------------------------------------

TEST_CASE("released while converting: the conversion ends by itself, deletes its file and holds the module till then") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"slow.swf", SlowMovie());
  const std::wstring target = folder.path() + L"\\slow.gif";
  const std::wstring path = WrenPath();
  // Taken before the converter exists, as the figure the process has to come back to once the
  // conversion's thread has ended.
  const int threads_before = ThreadsOfThisProcess();
  {
    Converter c;
    REQUIRE_EQ(c.Start(movie, target).hr, S_OK);
    REQUIRE(WaitUntil([&] { return Exists(target); }, 10000));
  }  // released while it runs
  // Read straight after the release, while the slow movie is still converting; S_FALSE means the
  // module is in use.
  CHECK_EQ(CanUnloadNow(), S_FALSE);  // its thread holds the module
  DropWren();                         // the tests' own reference goes too
  CHECK(GetModuleHandleW(path.c_str()) != nullptr);
  // GetModuleHandleW adds no reference, so polling with it does not itself keep the module loaded.
  // With the tests' reference dropped, the module can only vanish once the conversion lets go of
  // it.
  if (!CHECK(WaitUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; }, 10000)))
    testkit::note("the module stays loaded");
  CHECK(!Exists(target));
  CHECK(WaitUntil([&] { return ThreadsOfThisProcess() <= threads_before; }, 5000));
  REQUIRE(Wren() != nullptr);  // loaded again for what follows
  CHECK_EQ(CanUnloadNow(), S_OK);

  // Released at any point of a conversion's start, again and again.
  const std::wstring quick = folder.Write(L"quick.swf", MakeMovie({20, 30, 160, 120}));
  for (int round = 0; round < 24; ++round) {
    Converter c;
    const std::wstring picture = folder.path() + L"\\r" + std::to_wstring(round) + L".gif";
    // Even rounds convert the slow movie and odd ones the quick one. Nothing waits for the
    // conversion before the release at the end of the round, so several may be winding down at
    // once.
    REQUIRE_EQ(c.Start(round % 2 ? quick : movie, picture, 80, 60).hr, S_OK);
    // Every third round releases at once, and the others wait 0 to 6 ms: round 8 waits 1 ms, round
    // 13 waits 6. The releases thus fall at different moments of a start.
    if (round % 3) Sleep(DWORD(round % 7));
  }
  // Has to come before the files are looked at: until the module is free, a released conversion
  // may still be about to delete its picture.
  CHECK(WaitUntil([&] { return CanUnloadNow() == S_OK; }, 10000));
  CHECK(WaitUntil([&] { return ThreadsOfThisProcess() <= threads_before; }, 5000));
  for (int round = 0; round < 24; round += 2)  // the slow movie's: released long before their end
    CHECK(!Exists(folder.path() + L"\\r" + std::to_wstring(round) + L".gif"));
  // Those released before their end left nothing; one that ended first left a whole picture.
  for (const std::wstring& name : ListFiles(folder.path(), L"r*.gif")) {
    const Picture left = ReadPicture(folder.path() + L"\\" + name);
    if (!CHECK(left.fault.empty() && left.frames > 0)) testkit::note(Narrow(name) + ": " + left.fault);
  }
}

TEST_CASE("a process that exits while a conversion runs ends cleanly and leaves no picture") {
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"slow.swf", SlowMovie());
  const std::wstring target = folder.path() + L"\\exit.gif";
  wchar_t self[MAX_PATH * 2];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  // The quotes keep a path with spaces in one piece, so that the child counts the four arguments
  // it asks for.
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + kChildFlag + L" \"" + movie + L"\" \"" + target + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant.
  REQUIRE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  win::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  const DWORD waited = WaitForSingleObject(process.get(), 30000);
  // Set to a value other than 0, so a failed query does not pass for a clean exit. A child still
  // running reads as STILL_ACTIVE, which is not 0 either.
  DWORD code = DWORD(-1);
  GetExitCodeProcess(process.get(), &code);
  // Comes after the exit code is read, so the code shown is the child's own and not the 99 given
  // here. It keeps a hung child from outliving the test.
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.get(), 99);
  CHECK_EQ(waited, DWORD(WAIT_OBJECT_0));
  if (!CHECK_EQ(code, 0u)) testkit::note("exit code " + std::to_string(code));
  // An exit code of 0 means the child saw this file while converting, so its absence now shows
  // that it was removed and not that it was never made.
  CHECK(WaitUntil([&] { return !Exists(target); }, 5000));
}

// ---- Its members --------------------------------------------------------------------------

namespace {

// What a member should look like both by name and in the type library. The result is kept apart
// from params because the type library lists it as one more parameter, a pointer at the end.
struct Expected {
  const wchar_t* name;
  DISPID id;
  INVOKEKIND kind;
  std::vector<VARTYPE> params;
  VARTYPE result;  // VT_EMPTY: none
};

// The order matters: the type library test compares entry i with the function in vtable slot 7 +
// i. A new member goes where its method stands in the interface.
const std::vector<Expected>& Members() {
  static const std::vector<Expected> members = {
      {L"Start", wren::kDispidGifStart, INVOKE_FUNC, {VT_BSTR, VT_BSTR, VT_I4, VT_I4}, VT_EMPTY},
      {L"Done", wren::kDispidGifDone, INVOKE_PROPERTYGET, {}, VT_BOOL},
      {L"FramesDone", wren::kDispidGifFramesDone, INVOKE_PROPERTYGET, {}, VT_I4},
      {L"FramesTotal", wren::kDispidGifFramesTotal, INVOKE_PROPERTYGET, {}, VT_I4},
      {L"Cancel", wren::kDispidGifCancel, INVOKE_FUNC, {}, VT_EMPTY},
      {L"Finish", wren::kDispidGifFinish, INVOKE_FUNC, {}, VT_EMPTY},
      {L"FrameCount", wren::kDispidGifFrameCount, INVOKE_PROPERTYGET, {}, VT_I4},
      {L"ByteCount", wren::kDispidGifByteCount, INVOKE_PROPERTYGET, {}, VT_R8},
      {L"Duration", wren::kDispidGifDuration, INVOKE_PROPERTYGET, {}, VT_R8},
      {L"Cut", wren::kDispidGifCut, INVOKE_PROPERTYGET, {}, VT_BOOL},
  };
  return members;
}

}  // namespace

TEST_CASE("every member is found by name in any letter case, with its own id; other names and wrong calls are refused") {
  Converter c;
  REQUIRE(c.object);
  for (const Expected& m : Members()) {
    std::wstring lower = m.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    for (std::wstring name : {std::wstring(m.name), lower}) {
      DISPID id = DISPID_UNKNOWN;
      // GetIDsOfNames takes pointers to writable strings, which is why the loop copies each name
      // instead of using a const reference.
      LPOLESTR names[] = {&name[0]};
      const HRESULT hr = c.object->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
      if (!CHECK_EQ(hr, S_OK) || !CHECK_EQ(long(id), long(m.id))) testkit::note(Narrow(name));
    }
  }
  DISPID id = 0;
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Convert")};
  CHECK_EQ(c.object->GetIDsOfNames(IID_NULL, unknown, 1, 1033, &id), DISP_E_UNKNOWNNAME);

  com::Bstr s(L"a.swf"), t(L"a.gif");
  // One argument short: Start takes four, and the size may not be left out even though 0 would do
  // for it.
  CHECK_EQ(Call(c.object.get(), L"Start", {Str(s.get()), Str(t.get()), I4(0)}).hr, DISP_E_BADPARAMCOUNT);
  VARIANT value = I4(1);
  // A property write passes its value as an argument named DISPID_PROPERTYPUT. With that in place
  // the call is well formed, so it is refused because Done cannot be written and not for its
  // shape.
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &put_id, 1, 1};
  CHECK(FAILED(c.object->Invoke(wren::kDispidGifDone, IID_NULL, 1033, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                                nullptr)));  // read-only
  CHECK(c.object.try_query<IUnknown>(wren::kIidGifConverter));
  com::Ptr<ISupportErrorInfo> errors = c.object.try_query<ISupportErrorInfo>(IID_ISupportErrorInfo);
  // A caller asks this before it trusts the error object for a failed call through this interface.
  CHECK(errors && errors->InterfaceSupportsErrorInfo(wren::kIidGifConverter) == S_OK);
}

TEST_CASE("the type library describes _GifConverter as its vtable is laid out, and calls through it convert") {
  com::Ptr<IDispatch> object = NewConverter();
  REQUIRE(object);
  com::Ptr<ITypeInfo> dispatch_info, info;
  REQUIRE_EQ(object->GetTypeInfo(0, 1033, dispatch_info.put()), S_OK);
  HREFTYPE vtable_ref = 0;
  // For a dual interface GetTypeInfo describes the dispatch side; index -1 leads from there to the
  // vtable side, the one whose offsets are checked below.
  REQUIRE_EQ(dispatch_info->GetRefTypeOfImplType(-1, &vtable_ref), S_OK);
  REQUIRE_EQ(dispatch_info->GetRefTypeInfo(vtable_ref, info.put()), S_OK);
  TYPEATTR* ta = nullptr;
  REQUIRE_EQ(info->GetTypeAttr(&ta), S_OK);
  CHECK(IsEqualGUID(ta->guid, wren::kIidGifConverter));
  CHECK((ta->wTypeFlags & TYPEFLAG_FDUAL) != 0);
  // Copied out because ta may not be used after ReleaseTypeAttr.
  const UINT count = ta->cFuncs;
  info->ReleaseTypeAttr(ta);
  // Stops the test on a mismatch, which also keeps Members()[i] in range in the loop.
  REQUIRE_EQ(size_t(count), Members().size());
  for (UINT i = 0; i < count; ++i) {
    const Expected& m = Members()[i];
    FUNCDESC* fd = nullptr;
    REQUIRE_EQ(info->GetFuncDesc(i, &fd), S_OK);
    com::Bstr name;
    info->GetDocumentation(fd->memid, name.put(), nullptr, nullptr, nullptr);
    const std::string label = Narrow(m.name) + ": ";
    // IUnknown's three methods and IDispatch's four fill slots 0 to 6, so the first own method is
    // in slot 7: with 8-byte pointers Start is at offset 56 and Done at 64. Mismatches are
    // gathered in ok instead of ending the test, so that each descriptor is released.
    bool ok = CHECK(name.str() == m.name) && CHECK_EQ(long(fd->memid), long(m.id)) &&
              CHECK_EQ(int(fd->invkind), int(m.kind)) && CHECK_EQ(int(fd->oVft), int((7 + i) * sizeof(void*)));
    // The parameters, then the result as an [out, retval] pointer.
    const size_t params = m.params.size() + (m.result != VT_EMPTY ? 1 : 0);
    // Start has four parameters and no result, which makes 4; Done has none and a result, which
    // makes 1.
    ok = ok && CHECK_EQ(size_t(fd->cParams), params);
    for (size_t p = 0; ok && p < m.params.size(); ++p) ok = CHECK_EQ(fd->lprgelemdescParam[p].tdesc.vt, m.params[p]);
    if (ok && m.result != VT_EMPTY) {
      const TYPEDESC& out = fd->lprgelemdescParam[params - 1].tdesc;
      ok = CHECK_EQ(out.vt, VARTYPE(VT_PTR)) && CHECK_EQ(out.lptdesc->vt, m.result);
    }
    if (!ok) testkit::note(label + "differs");
    info->ReleaseFuncDesc(fd);
  }

  // Calls through the vtable as the type library describes it (DispCallFunc).
  com::Ptr<IUnknown> vtable = object.try_query<IUnknown>(wren::kIidGifConverter);
  REQUIRE(vtable);
  ScratchFolder folder;
  const std::wstring target = folder.path() + L"\\v.gif";
  com::Bstr source(folder.Write(L"v.swf", MakeMovie({4, 30, 160, 120}))), picture(target);
  // Arguments are written in their natural order and reversed here, since DISPPARAMS holds them
  // last first: Start's source, picture, 80, 60 go in as 60, 80, picture, source. The vector is
  // taken by value, so the caller's is left as it was.
  auto invoke = [&](DISPID id, WORD flags, std::vector<VARIANT> args, com::Variant* result) {
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
    EXCEPINFO excep{};
    UINT arg_err = 0;
    // Calls through the vtable of the pointer it is given, so that has to be the very interface
    // info describes, hence the query for it above instead of the IDispatch pointer.
    const HRESULT hr = info->Invoke(vtable.get(), id, flags, &params, result ? result->receive() : nullptr, &excep,
                                    &arg_err);
    // The strings of an EXCEPINFO belong to the caller. SysFreeString ignores null, so this also
    // holds after a call that succeeded.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return hr;
  };
  REQUIRE_EQ(invoke(wren::kDispidGifStart, DISPATCH_METHOD,
                    {Str(source.get()), Str(picture.get()), I4(80), I4(60)}, nullptr),
             S_OK);
  REQUIRE(WaitUntil([&] {
    com::Variant done;
    return invoke(wren::kDispidGifDone, DISPATCH_PROPERTYGET, {}, &done) == S_OK && done.AsBool();
  }, 30000));
  CHECK_EQ(invoke(wren::kDispidGifFinish, DISPATCH_METHOD, {}, nullptr), S_OK);
  com::Variant frames, bytes;
  CHECK_EQ(invoke(wren::kDispidGifFrameCount, DISPATCH_PROPERTYGET, {}, &frames), S_OK);
  CHECK_EQ(invoke(wren::kDispidGifByteCount, DISPATCH_PROPERTYGET, {}, &bytes), S_OK);
  CHECK_EQ(frames.AsLong(), 4L);
  CHECK_EQ(bytes.AsDouble(), double(FileSize(target)));
}

// ---- Registration ---------------------------------------------------------------------------

TEST_CASE("regsvr32 registers the converter in both scopes; made by its ProgID it converts; removal takes it all") {
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsid = com::GuidString(wren::kClsidGifConverter);
  const std::wstring key = classes + L"CLSID\\" + clsid;
  const std::wstring interface_key = classes + L"Interface\\" + com::GuidString(wren::kIidGifConverter);
  ScratchFolder folder;
  const std::wstring movie = folder.Write(L"r.swf", MakeMovie({3, 30, 160, 120}));
  int ran = 0;
  for (const RegistrationScope& m : kRegistrationScopes) {
    // A scope where the converter is already registered is skipped, because the removal at the end
    // would take that registration away.
    if (com::RegKey::Open(m.root, key) || com::RegKey::Open(m.root, classes + L"Reelix.GifConverter")) {
      testkit::note(std::string(m.name) + ": the converter is already registered here; left alone");
      continue;
    }
    ++ran;
    REQUIRE_EQ(testhost::Regsvr32(m.install, WrenPath()), 0);
    // A null name stands for the key's default value. The last row's class is the system's own
    // automation proxy, which marshals the interface from its type library.
    const struct {
      std::wstring path;
      const wchar_t* name;
      std::wstring expected;
    } rows[] = {
        {key + L"\\InprocServer32", nullptr, WrenPath()},
        {key + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {key + L"\\ProgID", nullptr, L"Reelix.GifConverter"},
        {key + L"\\TypeLib", nullptr, com::GuidString(wren::kLibId)},
        {classes + L"Reelix.GifConverter\\CLSID", nullptr, clsid},
        {interface_key, nullptr, L"_GifConverter"},
        {interface_key + L"\\ProxyStubClsid32", nullptr, L"{00020424-0000-0000-C000-000000000046}"},
    };
    // Compared without regard to case, since neither paths nor GUIDs depend on it.
    for (const auto& row : rows)
      if (!CHECK(_wcsicmp(RegistryText(m.root, row.path, row.name).c_str(), row.expected.c_str()) == 0))
        testkit::note(std::string(m.name) + ": " + Narrow(row.path) + " = " + Narrow(RegistryText(m.root, row.path, row.name)));

    // As the add-in makes it: by ProgID, in-process or local, for IDispatch.
    if (m.root == HKEY_LOCAL_MACHINE || testhost::ProgIdResolves(L"Reelix.GifConverter")) {
      CLSID found{};
      CHECK_EQ(CLSIDFromProgID(L"Reelix.GifConverter", &found), S_OK);
      CHECK(IsEqualCLSID(found, wren::kClsidGifConverter));
      Converter c;
      // The constructor already made a converter directly from the module. It is let go first, so
      // that what runs below is the one made through the registry.
      c.object.reset();
      CHECK_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                c.object.put_void()),
               S_OK);
      if (c.object) {
        // Widens the plain name one character at a time, giving each scope its own picture file.
        const std::wstring target = folder.path() + L"\\" + std::wstring(m.name, m.name + strlen(m.name)) + L".gif";
        CHECK_EQ(c.Start(movie, target, 0, 0).hr, S_OK);
        CHECK(c.WaitDone());
        CHECK_EQ(c.Finish().hr, S_OK);
        CHECK_EQ(c.FrameCount(), 3L);
      }
    } else {
      testkit::note("this system does not show per-user classes in HKEY_CLASSES_ROOT: no creation by ProgID");
    }
    CHECK_EQ(testhost::Regsvr32(m.uninstall, WrenPath()), 0);
    for (const std::wstring& gone : {key, classes + L"Reelix.GifConverter", interface_key})
      if (!CHECK(!testhost::KeyExists(m.root, gone))) testkit::note(std::string(m.name) + " left " + Narrow(gone));
  }
  // Skips only if no scope could be tried; one that was tested is enough for the case to count.
  if (ran == 0) SKIP("the converter is registered in both scopes already");
}
