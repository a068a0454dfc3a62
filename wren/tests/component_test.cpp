// The player as a COM component: its factory, members by name, argument forms and
// counts, ReadSWFHeader on made and real movies, automation errors for bad files,
// and self-registration in both scopes.
#include <windows.h>
#include <oleauto.h>
#include <zlib.h>

#include <memory>

#include "com/handles.h"
#include "com/registration.h"
#include "reelix.h"
#include "support.h"
#include "swf/header.h"
#include "swf/writer.h"
#include "testhost/errorinfo.h"
#include "testkit.h"
#include "win/handles.h"
#include "wren/crafted.h"

#ifndef TESSALY_SHARED_DIR
#define TESSALY_SHARED_DIR ""
#endif

using namespace wrentest;

namespace {

const CLSID kClsid = {0x9A3F5D41, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
const IID kIid = {0x9A3F5D42, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
const GUID kLibId = {0x9A3F5D40, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};

// COM has to be initialised on the thread before CreateByProgId can call CoCreateInstance; the
// apartment kind matches the ThreadingModel the registration test expects.
void Start() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
TESTKIT_ON_START(Start);

// The by-reference call the add-in makes: path as VT_BYREF|VT_BSTR, outputs as
// references to Variants.
struct HeaderCall {
  // Owned by the object, like whatever the player leaves in the two Variants; the destructor frees
  // all three, so a HeaderCall must not be copied.
  BSTR path = nullptr;
  VARIANT width{}, height{};
  CallResult result;

  // The length is passed explicitly so that a NUL inside the path survives; SysAllocString would
  // cut the "a NUL in the path" case short at it.
  explicit HeaderCall(const std::wstring& p) : path(SysAllocStringLen(p.data(), UINT(p.size()))) {}
  ~HeaderCall() {
    SysFreeString(path);
    VariantClear(&width);
    VariantClear(&height);
  }
  // Each run uses a player of its own, released on return, so the results kept here never depend
  // on a live instance.
  HeaderCall& Run() {
    com::Ptr<IDispatch> player = NewPlayer();
    result = Call(player.get(), L"ReadSWFHeader", {RefBstr(&path), Ref(&width), Ref(&height)});
    return *this;
  }
};

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// The frame rectangle decoded straight from a file's bytes: FWS as it stands, CWS
// through zlib. False for other files.
bool FrameFromBytes(const std::vector<uint8_t>& file, long* width, long* height) {
  // Eight bytes of signature, version and length come before the body, which needs at least one
  // byte for the field width.
  if (file.size() < 9) return false;
  std::vector<uint8_t> body;
  if (file[0] == 'F') {
    body.assign(file.begin() + 8, file.begin() + std::min<size_t>(file.size(), 8 + 64));
  } else if (file[0] == 'C') {
    // 64 bytes are plenty: the rectangle is a 5-bit width and four fields of at most 31 bits, 129
    // bits or 17 bytes in all.
    body.resize(64);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(file.data() + 8);
    z.avail_in = uInt(file.size() - 8);
    z.next_out = body.data();
    z.avail_out = uInt(body.size());
    // The result is not looked at, because stopping with a full output buffer is the normal case
    // here. What counts is how many bytes came out, and the resize below keeps just those.
    inflate(&z, Z_SYNC_FLUSH);
    body.resize(body.size() - z.avail_out);
    inflateEnd(&z);
  } else {
    return false;
  }
  // The top five bits of the first byte give the width of each field. An empty body gives 0, and
  // the size check below then refuses it, since even the five bits are absent.
  int bits = body.empty() ? 0 : body[0] >> 3;
  // Keeps field() inside the body. With 15-bit fields 65 bits are needed, so eight bytes are
  // refused and nine pass.
  if (body.size() * 8 < size_t(5 + 4 * bits)) return false;
  size_t pos = 5;
  // Reads the next `bits` bits, highest first, and leaves pos after them, so each call continues
  // where the last one ended.
  auto field = [&] {
    int32_t v = 0;
    for (int i = 0; i < bits; ++i, ++pos) v = (v << 1) | ((body[pos / 8] >> (7 - pos % 8)) & 1);
    // Sign extension: a set top bit means the value is negative. With 5 bits, 11000 reads as 24,
    // and 24 - 32 gives -8.
    if (bits > 0 && bits < 32 && (v & (1 << (bits - 1)))) v -= int32_t(1u << bits);
    return v;
  };
  // The order of the calls is the order of the fields in the file. Declarators in one declaration
  // are evaluated left to right, which arguments of one function call would not be.
  int32_t xmin = field(), xmax = field(), ymin = field(), ymax = field();
  *width = xmax - xmin;
  *height = ymax - ymin;
  return true;
}

}  // namespace

// ---- Creation and members -------------------------------------------------------

TEST_CASE("the class factory makes instances, refuses aggregation and other classes") {
  HMODULE wren = Wren();
  REQUIRE(wren != nullptr);
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  // Going through void (*)() converts between function pointer types without GCC's cast warning.
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(wren, "DllGetClassObject")));
  REQUIRE(get != nullptr);

  com::Ptr<IClassFactory> factory;
  REQUIRE(SUCCEEDED(get(kClsid, IID_IClassFactory, factory.put_void())));
  // Starts as a non-null value, so the check below proves that the failed call cleared the pointer
  // and did not just leave it alone.
  void* other = reinterpret_cast<void*>(1);
  CHECK_EQ(get(IID_IDispatch, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  CHECK(other == nullptr);

  com::Ptr<IUnknown> aggregated;
  // Any non-null outer object will do, and the factory is at hand. IID_IUnknown is the one
  // interface COM lets an aggregating caller ask for, so the refusal can only be about
  // aggregation.
  CHECK_EQ(factory->CreateInstance(factory.get(), IID_IUnknown, aggregated.put_void()), CLASS_E_NOAGGREGATION);

  com::Ptr<IDispatch> player;
  REQUIRE(SUCCEEDED(factory->CreateInstance(nullptr, IID_IDispatch, player.put_void())));
  // Released first, so that the player alone accounts for the S_FALSE from CanUnloadNow below.
  factory.reset();
  CHECK(player.try_query<IUnknown>(kIid));
  CHECK(player.try_query<ISupportErrorInfo>(IID_ISupportErrorInfo));
  CHECK(!player.try_query<IPersist>(IID_IPersist));
  CHECK_EQ(CanUnloadNow(), S_FALSE);  // an instance holds the module

  com::Ptr<ITypeInfo> info;
  REQUIRE(SUCCEEDED(player->GetTypeInfo(0, 1033, info.put())));
  TYPEATTR* attr = nullptr;
  REQUIRE(SUCCEEDED(info->GetTypeAttr(&attr)));
  CHECK(IsEqualGUID(attr->guid, kIid));
  // The attributes belong to the type info and have to go back through it, after their last use.
  info->ReleaseTypeAttr(attr);
  MEMBERID member = 0;
  LPOLESTR name[] = {const_cast<LPOLESTR>(L"ReadSWFHeader")};
  CHECK_EQ(info->GetIDsOfNames(name, 1, &member), S_OK);
  // Callers bound at compile time may carry this number instead of the name, so it must stay the
  // same when members are added.
  CHECK_EQ(long(member), 3L);

  player.reset();
  // `info` is still held here, so a type info does not keep the module loaded. An instance leaked
  // by an earlier test would make this check fail too.
  CHECK_EQ(CanUnloadNow(), S_OK);
}

// Asks for the ids through IDispatch itself and not the Call helper, so the exact result for an
// unknown name is seen. "Play" is the start of a real name and has to be refused all the same.
TEST_CASE("members are found by name in any letter case; other names are unknown") {
  com::Ptr<IDispatch> player = NewPlayer();
  REQUIRE(player);
  struct Case {
    const wchar_t* name;
    HRESULT hr;
  };
  const Case cases[] = {{L"CloseFlash", S_OK},    {L"closeflash", S_OK},    {L"PLAYFLASH", S_OK},
                        {L"ReadSWFHeader", S_OK}, {L"readswfheader", S_OK}, {L"Play", DISP_E_UNKNOWNNAME},
                        {L"StopFlash", DISP_E_UNKNOWNNAME}, {L"", DISP_E_UNKNOWNNAME}};
  for (const Case& c : cases) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    HRESULT hr = player->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
    if (!CHECK_EQ(hr, c.hr)) testkit::note("name: " + Narrow(c.name));
  }
  DISPPARAMS none{};
  // An id that GetIDsOfNames would not have given out: Invoke has to check it by itself.
  CHECK_EQ(player->Invoke(99, IID_NULL, 1033, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
           DISP_E_MEMBERNOTFOUND);
}

TEST_CASE("wrong argument counts give DISP_E_BADPARAMCOUNT") {
  com::Ptr<IDispatch> player = NewPlayer();
  REQUIRE(player);
  BSTR path = SysAllocString(L"C:\\nothing.swf");
  VARIANT w{}, h{}, extra{};
  struct Case {
    const wchar_t* name;
    // In the order of the declaration, as a Basic caller would write them; the loop turns them
    // round.
    std::vector<VARIANT> args;
  };
  const std::vector<Case> cases = {
      {L"CloseFlash", {I4(0)}},
      {L"PlayFlash", {}},
      {L"PlayFlash", {I2(0)}},
      {L"PlayFlash", {I2(0), Str(path), I4(1)}},
      {L"ReadSWFHeader", {RefBstr(&path)}},
      {L"ReadSWFHeader", {RefBstr(&path), Ref(&w)}},
      {L"ReadSWFHeader", {RefBstr(&path), Ref(&w), Ref(&h), Ref(&extra)}},
  };
  for (const Case& c : cases) {
    com::Ptr<IDispatch> p = NewPlayer();
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    REQUIRE(SUCCEEDED(p->GetIDsOfNames(IID_NULL, names, 1, 1033, &id)));
    // DISPPARAMS holds the arguments last first, so the first argument written ends up at the
    // highest index.
    std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
    HRESULT hr = p->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    if (!CHECK_EQ(hr, DISP_E_BADPARAMCOUNT))
      testkit::note(Narrow(c.name) + " with " + std::to_string(c.args.size()) + " arguments");
  }
  // Two of the ReadSWFHeader cases pass a reference to `w`; it is still empty because a wrong
  // count is refused before any output is stored.
  CHECK_EQ(w.vt, VARTYPE(VT_EMPTY));
  SysFreeString(path);
  // The PlayFlash cases with a wrong count must not have opened an overlay either.
  CHECK(FindOverlay() == nullptr);
}

// ---- ReadSWFHeader ----------------------------------------------------------------

TEST_CASE("ReadSWFHeader stores the frame size in twips as Longs and leaves the path as it was") {
  ScratchFolder folder;
  struct Case {
    const wchar_t* name;
    MovieParams params;
  };
  const Case cases[] = {
      {L"plain.swf", {3, 30, 550, 400, swf::Compression::None, 10}},
      {L"zlib.swf", {3, 24, 800, 600, swf::Compression::Zlib, 8}},
      {L"old.swf", {1, 12, 1, 1, swf::Compression::None, 4}},
      {L"wide.swf", {2, 25, 3200, 200, swf::Compression::Zlib, 32}},
      {L"\u52a8\u753b \u6548\u679c.swf", {1, 24, 640, 480, swf::Compression::Zlib, 9}},  // a Chinese name
  };
  for (const Case& c : cases) {
    std::wstring path = folder.Write(c.name, MakeMovie(c.params));
    HeaderCall call(path);
    call.Run();
    REQUIRE_EQ(call.result.hr, S_OK);
    CHECK_EQ(call.width.vt, VARTYPE(VT_I4));
    CHECK_EQ(call.height.vt, VARTYPE(VT_I4));
    // A pixel is 20 twips, so a movie 550 pixels wide has to give 11000.
    CHECK_EQ(long(call.width.lVal), long(c.params.width_px * 20));
    CHECK_EQ(long(call.height.lVal), long(c.params.height_px * 20));
    // The path went in by reference, so the player could have changed it. Comparing by
    // SysStringLen would also show a change of length.
    CHECK(std::wstring(call.path, SysStringLen(call.path)) == path);
  }
  // Outputs that held something before are overwritten.
  std::wstring path = folder.Write(L"again.swf", MakeMovie());
  HeaderCall call(path);
  // A string and a Double stand in the outputs beforehand: the store has to replace the type along
  // with the value, not convert to what was there.
  call.width.vt = VT_BSTR;
  call.width.bstrVal = SysAllocString(L"old");
  call.height.vt = VT_R8;
  call.height.dblVal = 1.5;
  call.Run();
  CHECK_EQ(call.result.hr, S_OK);
  CHECK_EQ(call.width.vt, VARTYPE(VT_I4));
  CHECK_EQ(long(call.width.lVal), 11000L);
  CHECK_EQ(call.height.vt, VARTYPE(VT_I4));
}

TEST_CASE("ReadSWFHeader and PlayFlash agree on the stage: one without a width or a height is refused by both") {
  // The Flash command divides the two numbers by 26 to size an object in the sheet:
  // for a stage PlayFlash cannot show there is no size to give, so the command ends
  // with the same error instead of inserting an empty or negative object.
  ScratchFolder folder;
  // A side is its maximum minus its minimum, so -200 to 10800 is 11000 wide and as valid as a
  // stage that starts at 0. (1 << 30) - 1 and -(1 << 30) are the extremes of a signed 31-bit
  // field, the widest the format's 5-bit width allows; even their difference, -2147483647, still
  // fits in 32 bits.
  const struct {
    swf::Rect stage;
    bool readable;
  } cases[] = {
      {{0, 11000, 0, 8000}, true},
      {{-200, 10800, -100, 7900}, true},
      {{0, 1, 0, 1}, true},
      {{0, (1 << 30) - 1, 0, 20}, true},
      {{0, 0, 0, 0}, false},
      {{0, 11000, 0, 0}, false},
      {{0, 0, 0, 8000}, false},
      {{100, 0, 0, 8000}, false},
      {{(1 << 30) - 1, -(1 << 30), (1 << 30) - 1, -(1 << 30)}, false},  // -2147483647 by -2147483647
  };
  int n = 0;
  for (const auto& c : cases) {
    swf::Movie movie;
    movie.info.version = 10;
    movie.info.frame = c.stage;
    // One frame to play, the same in each case, so that the stage is the only thing that varies.
    movie.tags.push_back(swf::ShowFrame{});
    const std::wstring path = folder.Write(L"stage" + std::to_wstring(n++) + L".swf", swf::WriteMovie(movie));
    HeaderCall header(path);
    header.Run();
    CallResult play = PlayFlash(path, 0);
    const std::string label = std::to_string(c.stage.width()) + " x " + std::to_string(c.stage.height()) + ": ";
    if (c.readable) {
      CHECK_EQ(header.result.hr, S_OK);
      CHECK_EQ(long(header.width.lVal), long(c.stage.width()));
      CHECK_EQ(long(header.height.lVal), long(c.stage.height()));
      if (!CHECK_EQ(play.hr, S_OK)) testkit::note(label + Narrow(play.description));
    } else {
      // The expected text includes both numbers, so the two members have to agree on the size they
      // refuse and not only on refusing it.
      const std::wstring words = L"the movie's stage has no size (" + std::to_wstring(c.stage.width()) + L" x " +
                                 std::to_wstring(c.stage.height()) + L" twips)";
      CHECK_EQ(header.result.hr, DISP_E_EXCEPTION);
      CHECK_EQ(header.width.vt, VARTYPE(VT_EMPTY));
      CHECK_EQ(play.hr, DISP_E_EXCEPTION);
      if (!CHECK(Contains(header.result.description, words)) || !CHECK(Contains(play.description, words)))
        testkit::note(label + Narrow(header.result.description) + " / " + Narrow(play.description));
    }
    // Takes down the overlay of a movie that did play, before the next case; after a refused one
    // there is nothing to close, which is no error.
    CloseFlash();
  }
}

TEST_CASE("ReadSWFHeader stores into the typed references a caller passes, or into none") {
  ScratchFolder folder;
  const std::wstring small = folder.Write(L"small.swf", MakeMovie({1, 12, 550, 400}));      // 11000 x 8000
  const std::wstring large = folder.Write(L"large.swf", MakeMovie({1, 12, 2000, 1200}));    // 40000 x 24000
  BSTR path_small = SysAllocString(small.c_str()), path_large = SysAllocString(large.c_str());

  // No readable stage has a negative side, so -1 left in a target shows that nothing was stored
  // there.
  long l = -1;
  double d = -1;
  short s = -1;
  short s2 = -1;
  long nested_target = -1;
  // A Variant that itself refers to a Long, passed by reference in turn. The number has to go
  // through both references into nested_target, and `nested` has to stay a reference.
  VARIANT nested{};
  nested.vt = VT_BYREF | VT_I4;
  nested.plVal = &nested_target;

  // Makes a by-reference argument for a plain variable. `byref` shares its storage with the typed
  // pointers of the union, so one line serves every type; the target has to outlive the call.
  auto typed = [](VARTYPE vt, void* target) {
    VARIANT v{};
    v.vt = VARTYPE(VT_BYREF | vt);
    v.byref = target;
    return v;
  };
  com::Ptr<IDispatch> player = NewPlayer();
  REQUIRE(player);

  CallResult r = Call(player.get(), L"ReadSWFHeader", {Str(path_small), typed(VT_I4, &l), typed(VT_R8, &d)});
  CHECK_EQ(r.hr, S_OK);
  CHECK_EQ(l, 11000L);
  CHECK_EQ(d, 8000.0);

  r = Call(player.get(), L"ReadSWFHeader", {Str(path_small), typed(VT_I2, &s), Ref(&nested)});
  CHECK_EQ(r.hr, S_OK);
  CHECK_EQ(s, short(11000));
  CHECK_EQ(nested_target, 8000L);
  CHECK_EQ(nested.vt, VARTYPE(VT_BYREF | VT_I4));

  // 40000 twips do not fit in an Integer: an overflow, and neither output changes.
  l = -1;
  // The height, 24000, would fit its Long, but 40000 is above the 32767 an Integer holds.
  // ReadFrameSize prepares both outputs before it commits either, which is why `l` has to keep its
  // -1.
  r = Call(player.get(), L"ReadSWFHeader", {Str(path_large), typed(VT_I2, &s2), typed(VT_I4, &l)});
  CHECK_EQ(r.hr, DISP_E_OVERFLOW);
  // The arguments are stored last first: of three, the path is at index 2, the width at 1 and the
  // height at 0.
  CHECK_EQ(r.arg_err, 1u);  // rgvarg index of the width
  CHECK_EQ(l, -1L);
  CHECK_EQ(s2, short(-1));

  // A value that is not a reference cannot receive anything.
  VARIANT h{};
  // ReadFrameSize checks both outputs before it opens the file, so the height stays empty although
  // the path is good.
  r = Call(player.get(), L"ReadSWFHeader", {Str(path_small), I4(0), Ref(&h)});
  CHECK_EQ(r.hr, DISP_E_TYPEMISMATCH);
  CHECK_EQ(r.arg_err, 1u);
  CHECK_EQ(h.vt, VARTYPE(VT_EMPTY));

  // The path inside a Variant reference, as a Basic Variant variable passes it.
  VARIANT path_var{};
  path_var.vt = VT_BSTR;
  path_var.bstrVal = SysAllocString(small.c_str());
  VARIANT w{};
  r = Call(player.get(), L"ReadSWFHeader", {Ref(&path_var), Ref(&w), Ref(&h)});
  CHECK_EQ(r.hr, S_OK);
  CHECK_EQ(long(w.lVal), 11000L);
  // The player only reads the caller's string: it must neither free it nor change the Variant's
  // type, since VariantClear below still has to release it.
  CHECK(path_var.vt == VT_BSTR && std::wstring(path_var.bstrVal) == small);
  VariantClear(&path_var);
  SysFreeString(path_small);
  SysFreeString(path_large);
}

TEST_CASE("the vtable half of the dual interface reads headers like Invoke does") {
  ScratchFolder folder;
  std::wstring path = folder.Write(L"v.swf", MakeMovie({1, 12, 320, 240}));
  com::Ptr<IDispatch> object = NewPlayer();
  REQUIRE(object);
  com::Ptr<wren::ICoReelix> typed = object.try_query<wren::ICoReelix>(kIid);
  REQUIRE(typed);
  BSTR b = SysAllocString(path.c_str());
  VARIANT w{}, h{};
  // Called straight through the vtable, with no argument array: this covers the slots generated
  // from the member table, which Invoke need not pass through.
  CHECK_EQ(typed->ReadSWFHeader(&b, &w, &h), S_OK);
  CHECK_EQ(long(w.lVal), 6400L);
  CHECK_EQ(long(h.lVal), 4800L);
  CHECK(std::wstring(b) == path);
  SysFreeString(b);

  b = SysAllocString((folder.path() + L"\\absent.swf").c_str());
  HRESULT hr = typed->ReadSWFHeader(&b, &w, &h);
  // Through the vtable the failure code itself is returned, where Invoke would give
  // DISP_E_EXCEPTION and fill in an EXCEPINFO.
  CHECK(FAILED(hr));
  // The description travels in the thread's error object here. It is taken right after the failing
  // call, because later calls may replace or clear it.
  const testhost::ErrorInfo info = testhost::TakeErrorInfo();
  CHECK_EQ(info.hr, S_OK);
  CHECK(Contains(info.description, L"absent.swf"));
  SysFreeString(b);
  CHECK_EQ(typed->CloseFlash(), S_OK);
}

TEST_CASE("ReadSWFHeader agrees with the bytes of every file in the header corpus") {
  // Wine maps the Unix root to drive Z:, so a path from the build machine can be opened by putting
  // the drive before it.
  const std::wstring dir = std::wstring(L"Z:") + TESSALY_SHARED_DIR L"/corpus/swf-headers";
  std::vector<std::wstring> files = ListFiles(dir, L"*.swf");
  if (files.empty()) SKIP("the header corpus is not at " + Narrow(dir));
  int counts[3] = {0, 0, 0};  // FWS, CWS, ZWS
  for (const std::wstring& name : files) {
    const std::wstring path = dir + L"\\" + name;
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    long w = 0, h = 0;
    // False also for a file too short to hold its rectangle. For what ends up here the comparison
    // is between the library reading from memory and the component reading from disk, not between
    // two separate decoders.
    if (!FrameFromBytes(bytes, &w, &h)) {  // ZWS: the library's own reading from memory
      swf::MovieInfo info = swf::ReadHeader(bytes.data(), bytes.size());
      w = info.frame.width();
      h = info.frame.height();
    }
    HeaderCall call(path);
    call.Run();
    // What is expected depends on the decoded size: a stage with both sides above 0 has to be read
    // exactly, any other has to be refused. The && chain stops at the first check that fails.
    bool ok = w > 0 && h > 0 ? CHECK_EQ(call.result.hr, S_OK) && CHECK_EQ(long(call.width.lVal), w) &&
                                   CHECK_EQ(long(call.height.lVal), h)
                             : CHECK_EQ(call.result.hr, DISP_E_EXCEPTION) &&  // as PlayFlash refuses it
                                   CHECK(Contains(call.result.description, L"stage has no size"));
    if (!ok) testkit::note(Narrow(name) + ": " + Narrow(call.result.description));
    // Index 0 also takes an empty file or an unknown signature, so the FWS number in the note can
    // include those.
    ++counts[bytes.empty() ? 0 : bytes[0] == 'C' ? 1 : bytes[0] == 'Z' ? 2 : 0];
  }
  testkit::note(std::to_string(files.size()) + " files: " + std::to_string(counts[0]) + " FWS, " +
                std::to_string(counts[1]) + " CWS, " + std::to_string(counts[2]) + " ZWS");
  // A corpus without a ZWS file would leave that compression untested here, so that counts as a
  // failure and not as a skip.
  CHECK(counts[2] > 0);
}

// ---- Bad files ----------------------------------------------------------------------

TEST_CASE("missing, damaged or wrong files give an automation error naming the file; nothing shows") {
  ScratchFolder folder;
  std::vector<uint8_t> good = MakeMovie({3, 30, 550, 400, swf::Compression::Zlib});
  std::vector<uint8_t> plain = MakeMovie({3, 30});
  std::vector<uint8_t> bad_zlib = {'C', 'W', 'S', 10, 200, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> bad_lzma = {'Z', 'W', 'S', 13, 200, 0, 0, 0, 9, 0, 0, 0, 0x5D, 0, 0, 1, 0,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> no_stage = MakeMovie({1, 12, 0, 0});
  // Nine bytes off the end leave the header readable, so this case is one where only PlayFlash
  // fails.
  std::vector<uint8_t> cut_tags(plain.begin(), plain.end() - 9);  // header whole, tags cut
  std::vector<uint8_t> huge = plain;
  huge.resize(33u << 20);  // a whole movie, then padding past what the player loads
  std::wstring nul_path = folder.path() + L"\\a";
  // Appended as a single character, because a literal with a NUL in it would be cut there when
  // added as a string.
  nul_path += L'\0';
  nul_path += L"b.swf";

  // A good movie, so that only the open handle can be the reason for the failure. Share mode 0
  // refuses every other open while `lock` lives, and it has to live until the loop is done.
  const std::wstring locked = folder.Write(L"locked.swf", good);
  win::UniqueHandle lock =
      win::OpenedFile(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));

  struct Case {
    const char* what;
    std::wstring path;
    // Part of the expected description. Both members are held to the same words, except where only
    // PlayFlash fails.
    const wchar_t* words;     // in the description
    bool header_fails = true;  // ReadSWFHeader fails too (not only PlayFlash)
  };
  const std::vector<Case> cases = {
      {"missing file", folder.path() + L"\\missing.swf", L"does not exist"},
      {"missing folder", folder.path() + L"\\nowhere\\a.swf", L"does not exist"},
      {"empty file", folder.Write(L"empty.swf", {}), L"damaged"},
      {"truncated header", folder.Write(L"short.swf", std::vector<uint8_t>(good.begin(), good.begin() + 10)), L"damaged"},
      {"not a SWF", folder.Write(L"text.swf", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}), L"not a Flash movie"},
      {"bad zlib data", folder.Write(L"zlib.swf", bad_zlib), L"damaged"},
      {"bad LZMA data", folder.Write(L"lzma.swf", bad_lzma), L"damaged"},
      {"a folder", folder.Folder(L"folder.swf"), L"folder"},
      {"in use", locked, L"another program"},
      {"empty path", L"", L"no file name"},
      {"path too long", folder.path() + L"\\" + std::wstring(40000, L'a') + L".swf", L"too long"},
      {"a NUL in the path", nul_path, L"the path holds a NUL character"},
      {"tags cut short", folder.Write(L"cut.swf", cut_tags), L"damaged", false},
      {"no stage", folder.Write(L"nostage.swf", no_stage), L"stage has no size (0 x 0 twips)"},
      {"too large to play", folder.Write(L"huge.swf", huge), L"too large", false},
      {"too large once read", folder.Write(L"edges.swf", wren::crafted::ManyEdgeShape(1000000)),
       L"too large to play: once read it takes more than 48 MB", false},
      {"too complex to draw", folder.Write(L"complex.swf", wren::crafted::ManyEdgeShape(200000)),
       L"too complex to play: drawing it takes", false},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.what) + ": ";
    // An empty path has no name to show, and a very long one is shown shortened, so the check for
    // the full path leaves both out.
    const bool names_file = !c.path.empty() && c.path.size() < 1000;
    std::wstring shown = c.path;  // as descriptions show it
    // A description shows each NUL as the visible symbol U+2400, so the expected text needs the
    // same replacement before the two are compared.
    for (wchar_t& ch : shown)
      if (ch == L'\0') ch = L'\u2400';
    HeaderCall header(c.path);
    header.Run();
    if (c.header_fails) {
      CHECK_EQ(header.result.hr, DISP_E_EXCEPTION);
      // Invoke reports DISP_E_EXCEPTION for each thrown error; the code of the failure itself is
      // in the exception's scode, which must not read as success.
      CHECK(FAILED(header.result.scode));
      if (!CHECK(Contains(header.result.description, c.words)) ||
          (names_file && !CHECK(Contains(header.result.description, shown))))
        testkit::note(label + Narrow(header.result.description));
      // Both outputs were empty before the call and must stay so: a failed read never stores just
      // one of them.
      CHECK_EQ(header.width.vt, VARTYPE(VT_EMPTY));
      CHECK_EQ(header.height.vt, VARTYPE(VT_EMPTY));
    } else {
      CHECK_EQ(header.result.hr, S_OK);
    }

    CallResult play = PlayFlash(c.path);
    // PlayFlash has to refuse every case, also those whose header was read without trouble just
    // above.
    if (!CHECK_EQ(play.hr, DISP_E_EXCEPTION) || !CHECK(Contains(play.description, c.words)) ||
        (names_file && !CHECK(Contains(play.description, shown))))
      testkit::note(label + Narrow(play.description));
    // A long path is shown shortened, and says so.
    if (c.path.size() > 1000)
      CHECK(play.description.size() < 600 && Contains(play.description, L"characters, shortened)"));
  }
  lock.reset();
  // Looked at once after all the cases: none of the refused movies may have left an overlay window
  // behind.
  CHECK(FindOverlay() == nullptr);
  CHECK_EQ(CountOverlays(), 0);
}

// ---- Registration -------------------------------------------------------------------

namespace {

// The system's marshaler that works from a type library. It is compared as text, so the registered
// value has to match in braces and letter case.
const wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";

// Relative to a root key, so the same path serves HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
std::wstring ClassesKey(const std::wstring& rest) { return std::wstring(L"Software\\Classes\\") + rest; }

// The top key of each tree the player registers. The test looks for them before installing, to
// leave a registration it did not make alone, and after uninstalling, to see that nothing stays.
std::vector<std::wstring> OurKeys() {
  return {ClassesKey(L"CLSID\\" + com::GuidString(kClsid)), ClassesKey(L"Reelix.CoReelix"),
          ClassesKey(L"TypeLib\\" + com::GuidString(kLibId)), ClassesKey(L"Interface\\" + com::GuidString(kIid))};
}



// Runs regsvr32 on the player and returns its exit code, 0 for success. Two codes are made up
// here: DWORD(-1) when the process could not be started, DWORD(-2) when it did not end within 60
// seconds. The path is quoted because it may contain spaces.
DWORD Regsvr32(const std::wstring& options) {
  std::wstring command = L"regsvr32.exe " + options + L" \"" + WrenPath() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to the command line it is given, so it gets the string's own buffer
  // and not a constant.
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return DWORD(-1);
  win::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  DWORD code = DWORD(-2);
  if (WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.get(), &code);
  return code;
}

// Whether HKEY_CLASSES_ROOT shows a key written under HKCU\Software\Classes.
bool UserClassesVisible() {
  // The process id in the name keeps two test runs at the same time from deleting each other's
  // key.
  const std::wstring probe = L"Reelix.Test.Probe." + std::to_wstring(GetCurrentProcessId());
  com::RegKey::Create(HKEY_CURRENT_USER, ClassesKey(probe));
  // The opened key is a temporary, closed at the end of this statement and so before the tree is
  // deleted.
  bool visible = bool(com::RegKey::Open(HKEY_CLASSES_ROOT, probe));
  com::DeleteKeyTree(HKEY_CURRENT_USER, ClassesKey(probe));
  return visible;
}

// Creates the player as a client that knows only its name would. Call it only while the player is
// registered where HKEY_CLASSES_ROOT shows it.
void CreateByProgId() {
  CLSID found{};
  CHECK_EQ(CLSIDFromProgID(L"Reelix.CoReelix", &found), S_OK);
  CHECK(IsEqualCLSID(found, kClsid));
  com::Ptr<IDispatch> player;
  CHECK_EQ(CoCreateInstance(found, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            player.put_void()),
           S_OK);
  // A failed CHECK does not end the test, so the pointer may be null here.
  if (player) CHECK_EQ(Call(player.get(), L"CloseFlash", {}).hr, S_OK);
  com::Ptr<ITypeLib> lib;
  // Version 1.0 and language 0 match the TypeLib key the test reads, "\1.0\0\" and the platform.
  CHECK_EQ(LoadRegTypeLib(kLibId, 1, 0, 0, lib.put()), S_OK);
}

}  // namespace

TEST_CASE("regsvr32 registers and unregisters exactly our keys, for the machine and for the user") {
  const std::wstring clsid = com::GuidString(kClsid);
  const std::wstring libid = com::GuidString(kLibId);
  int ran = 0;
  for (const RegistrationScope& m : kRegistrationScopes) {
    bool present = false;
    // One key found is enough to pass the scope over: installing and uninstalling would overwrite
    // and then remove a registration that was there before the test.
    for (const std::wstring& key : OurKeys()) present = present || bool(com::RegKey::Open(m.root, key));
    if (present) {
      testkit::note(std::string(m.name) + ": the player is already registered here; left alone");
      continue;
    }
    ++ran;
    // REQUIRE and not CHECK: without a successful install the registry checks below would tell
    // nothing.
    REQUIRE_EQ(Regsvr32(m.install), 0u);
    const std::wstring inproc = ClassesKey(L"CLSID\\" + clsid + L"\\InprocServer32");
    CHECK(SamePath(RegistryText(m.root, inproc), WrenPath()));
    CHECK(RegistryText(m.root, inproc, L"ThreadingModel") == L"Apartment");
    CHECK(RegistryText(m.root, ClassesKey(L"CLSID\\" + clsid + L"\\ProgID")) == L"Reelix.CoReelix");
    CHECK(RegistryText(m.root, ClassesKey(L"Reelix.CoReelix\\CLSID")) == clsid);
    CHECK(SamePath(RegistryText(m.root, ClassesKey(L"TypeLib\\" + libid + L"\\1.0\\0\\" + com::kTypeLibPlatform)), WrenPath()));
    CHECK(RegistryText(m.root, ClassesKey(L"Interface\\" + com::GuidString(kIid) + L"\\ProxyStubClsid32")) ==
          kAutomationMarshaler);

    // What the add-in does: by ProgID, in-process or local, for IDispatch. Wine's
    // HKEY_CLASSES_ROOT shows only the machine's classes; Windows merges the user's.
    if (m.root == HKEY_CURRENT_USER && !UserClassesVisible()) {
      testkit::note("this system does not show per-user classes in HKEY_CLASSES_ROOT: no creation by ProgID");
    } else {
      CreateByProgId();
    }
    // Runs after both branches above, so the scope is cleaned up even where creation by name could
    // not be tried.
    CHECK_EQ(Regsvr32(m.uninstall), 0u);

    for (const std::wstring& key : OurKeys())
      if (!CHECK(!com::RegKey::Open(m.root, key))) testkit::note(std::string(m.name) + " left " + Narrow(key));
    CHECK_EQ(Regsvr32(m.uninstall), 0u);  // already gone: still a success
  }
  // With both scopes passed over nothing was tested, and the result should say so instead of
  // counting as a pass.
  if (ran == 0) SKIP("the player is registered in both scopes already");
}
