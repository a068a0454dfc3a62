// The GIF command: a picture the user picks, shown at the active cell in an
// embedded web browser through a page the command writes into its document.
#include <optional>

#include "com/ptr.h"
#include "core/embedding.h"
#include "core/wide.h"
#include "embedding/embedding.h"
#include "host/controls.h"
#include "host/excel.h"
#include "as_picture.h"
#include "steps.h"
#include "wait.h"

namespace embedding {

using core::Wide;

void InsertGif(IDispatch* application, Entry entry) {
  // The host application for every call of this run, held by the run itself:
  // whatever runs while the command waits cannot take it away.
  com::Ptr<IDispatch> app(application);
  if (!app) throw com::Error(E_POINTER, L"The add-in is not connected to Excel");

  // The picture; a cancelled dialog ends the command in both entries.
  const std::wstring path = host::GetOpenFilename(app.get(), Wide(core::kGifFilter)).AsString();
  if (core::IsDialogCancelled(core::Utf16(path))) return;

  // From here on the menu entry skips a failing step, and a value that step would
  // have produced goes on unset.
  const Steps step(entry == Entry::Menu);

  // The object's size from the picture's, width and height each from a loading
  // of its own.
  host::NewOleObject object{Wide(core::kBrowserClass)};
  step([&] { object.width = core::GifObjectPoints(GetPictureSize(path).width); });
  step([&] { object.height = core::GifObjectPoints(GetPictureSize(path).height); });

  // The object at the active cell's top-left corner, selected.
  step([&] { object.top = host::ActiveCellTop(app.get()); });
  step([&] { object.left = host::ActiveCellLeft(app.get()); });
  host::Object sheet;
  std::optional<com::Error> refused;
  step([&] {
    sheet = host::ActiveSheet(app.get());
    const host::Object objects = host::OleObjects(sheet.get());
    host::Object added;
    try {
      added = host::AddOleObject(objects.get(), object);
    } catch (const com::Error& e) {
      refused = e;
      return;
    }
    host::Select(added.get());
  });

  // Where the host refuses the browser (current Excel disables ActiveX controls),
  // the picture itself in its place, which the host plays by itself: one step for
  // everything that follows, whose failure ends the command from either entry.
  if (refused) {
    InsertGifPicture(sheet.get(), path, object, *refused);
    ShowMessage(Wide(core::PictureInsertedPrompt(false)).c_str(), Wide(core::kGifTitle).c_str(),
                core::kGifMessageStyle);
    return;
  }

  // The object again, by the selection's name. From here on only this reference
  // is used: neither the selection nor the active cell, which the user may change
  // while the command waits.
  host::Object added;
  step([&] { added = host::OleObjectByName(app.get(), host::SelectionName(app.get())); });

  // Until the browser is idle, the host processes its messages. A reading that
  // fails ends the wait (without an object every reading fails), and so does a
  // browser still busy after the time limit: the command goes on either way.
  step([&] { WaitWhileBusy([&] { return host::BrowserBusy(added.get()); }); });

  // The picture's page, written without waiting for the navigation, each
  // line on its own; the document is left open.
  step([&] { host::BrowserNavigate(added.get(), path); });
  step([&] { host::OpenBrowserDocument(added.get()); });
  for (const std::u16string& line : core::GifPageLines(core::Utf16(path)))
    step([&] { host::WriteBrowserDocumentLine(added.get(), Wide(line)); });

  // How to see it move.
  ShowMessage(Wide(core::kInsertedPrompt).c_str(), Wide(core::kGifTitle).c_str(), core::kGifMessageStyle);
  // The holders let go of the object and the application.
}

}  // namespace embedding
