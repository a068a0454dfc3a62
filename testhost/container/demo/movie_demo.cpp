// movie-control-demo: inserts a movie with our movie control into a workbook of our
// own container, as the Flash command does where Flash's control is gone, lets it
// play, saves the workbook, deletes the movie file, opens the workbook again and
// lets the saved control play, and tells what happens.
//
//   movie-control-demo.exe ADDIN_FOLDER
//
// wren.dll must be registered (scripts/run-demo.sh does it); the movie is the
// folder's effect E.dll, copied to a file of its own.
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "com/call.h"
#include "com/error.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "testhost/container.h"
#include "testhost/support.h"

namespace {

// The line goes out in one fwrite and is flushed at once, so what was printed so far is not lost
// in a buffer if a later step brings the process down.
void Say(const std::wstring& text) {
  const std::string s = com::Narrow(text) + "\n";
  fwrite(s.data(), 1, s.size(), stdout);
  fflush(stdout);
}

std::wstring Describe(const com::Error& e) { return e.description() + L" (" + com::DescribeHResult(e.hr()) + L")"; }

long Frame(IDispatch* control) { return com::Get(control, L"FrameNum").AsLong(); }

// Lets the control play for `ms` and says which frames it showed.
void Watch(IDispatch* control, DWORD ms) {
  // Read before the pumping starts, while the second number is read after it, so the pair spans
  // exactly the time in which the control got its messages.
  const long from = Frame(control);
  testhost::Container::Pump(ms);
  Say(L"  played for " + std::to_wstring(ms) + L" ms: frame " + std::to_wstring(from) + L" -> " +
      std::to_wstring(Frame(control)) + L" of " + std::to_wstring(com::Get(control, L"TotalFrames").AsLong()));
}

// Despite its name it returns no number but one of two texts, and Run compares the result with
// "registered" word for word. Changing that text here means changing the comparison too.
std::wstring Version(const std::wstring& progid) {
  CLSID clsid{};
  return SUCCEEDED(CLSIDFromProgID(progid.c_str(), &clsid)) ? L"registered" : L"not registered";
}

int Run(const std::wstring& folder) {
  const std::wstring flash = L"ShockwaveFlash.ShockwaveFlash.10";
  const bool has_flash = Version(flash) == L"registered";
  Say(L"== The Flash command's class");
  Say(L"  " + flash + L" is " + Version(flash) + L" here: the command embeds " +
      (has_flash ? flash : std::wstring(L"Reelix.Movie")) + L" (this demo shows Reelix.Movie)");

  // Declared before the sheet and both storages, so it is destroyed after them, when the files in
  // the folder are closed.
  testhost::TempDir temp(L"movie-demo");
  const std::wstring movie = temp.file(L"flight.swf");
  if (!testhost::CopyInto(folder + L"\\E.dll", movie)) {
    Say(L"  cannot copy " + folder + L"\\E.dll");
    return 1;
  }
  const std::wstring book = temp.file(L"Book1.xls");

  // The frame size as the command reads it, in points (twips / 26).
  com::Ptr<IDispatch> player = com::CreateByProgId(L"Reelix.CoReelix");
  // All three travel by reference: the call reads the path and writes its results into width and
  // height, so these variants have to outlive it.
  com::Variant path = com::Variant::Str(movie), width, height;
  com::Call(player.get(), L"ReadSWFHeader",
            {com::Variant::ByRef(path.ptr()), com::Variant::ByRef(width.ptr()), com::Variant::ByRef(height.ptr())});
  player.reset();
  const double points_w = width.AsDouble() / 26, points_h = height.AsDouble() / 26;
  // Points become pixels at 96 dpi, and adding 0.5 rounds to the nearest: 200 points give 266.67,
  // which becomes 267.
  const int px_w = int(points_w * 96 / 72 + 0.5), px_h = int(points_h * 96 / 72 + 0.5);

  CLSID clsid{};
  com::Check(CLSIDFromProgID(L"Reelix.Movie", &clsid), L"Finding Reelix.Movie");
  // 40 pixels more than the movie each way, which together with the offset of 20 in `pos` leaves a
  // margin of 20 on each side.
  testhost::Container sheet(px_w + 40, px_h + 40);
  const RECT pos{20, 20, 20 + px_w, 20 + px_h};
  sheet.Place(pos);

  Say(L"\n== Inserting " + movie + L" (" + std::to_wstring(points_w) + L" x " + std::to_wstring(points_h) +
      L" points) into Sheet1 of " + book);
  {
    com::Ptr<IStorage> root, own;
    // The root is transacted: until root->Commit below, nothing written under it reaches the file.
    com::Check(StgCreateDocfile(book.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, 0,
                                root.put()),
               L"Creating the workbook");
    com::Check(root->CreateStorage(L"MBD00000001", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, own.put()),
               L"The object's storage");
    com::Ptr<IOleObject> object;
    com::Check(OleCreate(clsid, IID_IOleObject, OLERENDER_DRAW, nullptr, sheet.site(), own.get(), object.put_void()),
               L"OleCreate");
    // 2540 HIMETRIC units and 72 points make an inch; the cast cuts the fraction off, so 200
    // points become 7055.
    SIZEL size{LONG(points_w * 2540 / 72), LONG(points_h * 2540 / 72)};  // HIMETRIC
    object->SetExtent(DVASPECT_CONTENT, &size);
    com::Ptr<IDispatch> control;
    object->QueryInterface(IID_IDispatch, control.put_void());
    com::Put(control.get(), L"Playing", com::Variant::Bool(true));
    com::Put(control.get(), L"Movie", com::Variant::Str(movie));
    com::Put(control.get(), L"EmbedMovie", com::Variant::Bool(true));
    Say(L"  Playing, Movie and EmbedMovie written, in the Flash command's order");
    com::Check(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, sheet.site(), 0, sheet.window(), &pos), L"DoVerb");
    Watch(control.get(), 1500);

    com::Ptr<IPersistStorage> persist;
    object->QueryInterface(IID_IPersistStorage, persist.put_void());
    // TRUE says that the object saves into the storage it already lives in. SaveCompleted then
    // lets it write there again, and the commits go from the inner storage to the root, because
    // the root's commit is what puts everything into the file.
    com::Check(OleSave(persist.get(), own.get(), TRUE), L"OleSave");
    persist->SaveCompleted(nullptr);
    com::Check(own->Commit(STGC_DEFAULT), L"Commit");
    com::Check(root->Commit(STGC_DEFAULT), L"Commit");
    // If the stream cannot be opened, `state` stays null and the line below reports 0 bytes.
    com::Ptr<IStream> state;
    own->OpenStream(L"ReelixMovie", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, state.put());
    Say(L"  saved: the control's state is " + std::to_wstring(state ? testhost::StreamBytes(state.get()).size() : 0) +
        L" bytes with the movie embedded");
    // The state was saved above, so closing must not save again. Taking the site away makes the
    // object give up its client site before the last pointers to it go.
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }  // the workbook is closed
  // Deleted before the second half runs, so the reopened control cannot read the movie from this
  // path.
  DeleteFileW(movie.c_str());
  Say(L"  workbook closed; the movie file is deleted (" +
      std::wstring(testhost::FileExists(movie) ? L"still there" : L"gone") + L")");

  Say(L"\n== Opening " + book + L" again");
  {
    com::Ptr<IStorage> root, own;
    com::Check(StgOpenStorage(book.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, nullptr,
                              0, root.put()),
               L"Opening the workbook");
    com::Check(root->OpenStorage(L"MBD00000001", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, own.put()),
               L"The object's storage");
    com::Ptr<IOleObject> object;
    // OleLoad takes the class from the storage, creates the object, hands it the site and lets it
    // load its state; no property is written by hand this time.
    com::Check(OleLoad(own.get(), IID_IOleObject, sheet.site(), object.put_void()), L"OleLoad");
    com::Ptr<IDispatch> control;
    object->QueryInterface(IID_IDispatch, control.put_void());
    Say(L"  loaded: Movie = " + com::Get(control.get(), L"Movie").AsString() +
        L", EmbedMovie = " + com::Get(control.get(), L"EmbedMovie").AsString());
    com::Check(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, sheet.site(), 0, sheet.window(), &pos), L"DoVerb");
    Watch(control.get(), 1500);
    Say(L"  the workbook's own copy of the movie plays");
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }
  return 0;
}

}  // namespace

// Exit codes: 0 after a full run, 1 after a failed copy or an exception, 2 without a folder. Run's
// COM pointers are gone when it returns or throws, so OleUninitialize comes after their release.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    Say(L"usage: movie-control-demo.exe ADDIN_FOLDER");
    return 2;
  }
  OleInitialize(nullptr);
  int rc = 1;
  try {
    rc = Run(argv[1]);
  } catch (const com::Error& e) {
    Say(L"FAILED: " + Describe(e));
  } catch (...) {
    Say(L"FAILED");
  }
  OleUninitialize();
  return rc;
}
