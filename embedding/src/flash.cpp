// The Flash command: a movie the user picks, embedded at the active cell as a
// Shockwave Flash control sized from the movie's frame, playing and stored in the
// workbook. Where the Flash control is not installed (it was removed from current
// Windows), our own movie control "Reelix.Movie" of the player takes its place, with
// the same properties written in the same order.
#include <optional>

#include "com/ptr.h"
#include "com/registration.h"
#include "core/embedding.h"
#include "core/wide.h"
#include "embedding/embedding.h"
#include "host/controls.h"
#include "host/excel.h"
#include "wren_client/player.h"
#include "as_picture.h"
#include "steps.h"

namespace embedding {

using com::Variant;
using core::Wide;

void InsertFlash(IDispatch* application) {
  // The host application for every call of this run, held by the run itself.
  com::Ptr<IDispatch> app(application);
  if (!app) throw com::Error(E_POINTER, L"The add-in is not connected to Excel");

  // The movie; a cancelled dialog ends the command before anything exists.
  const std::wstring path = host::GetOpenFilename(app.get(), Wide(core::kFlashFilter)).AsString();
  if (core::IsDialogCancelled(core::Utf16(path))) return;

  // Its frame size, from a new player instance that lives to the end of the run.
  wren_client::Player player = wren_client::Player::Create();
  const wren_client::Player::FrameSize frame = player.ReadSWFHeader(path);

  // The object at the active cell's top-left corner, selected.
  const bool flash_installed = com::ClassInstalled(Wide(core::kFlashClass).c_str());
  host::NewOleObject object{Wide(core::FlashCommandClass(flash_installed))};
  object.width = core::FlashObjectPoints(frame.width.AsDouble());
  object.height = core::FlashObjectPoints(frame.height.AsDouble());
  object.top = host::ActiveCellTop(app.get());
  object.left = host::ActiveCellLeft(app.get());
  const host::Object sheet = host::ActiveSheet(app.get());
  const host::Object objects = host::OleObjects(sheet.get());
  host::Object created;
  std::optional<com::Error> refused;
  try {
    created = host::AddOleObject(objects.get(), object);
  } catch (const com::Error& e) {
    refused = e;
  }

  // Where the host refuses the control (current Excel disables ActiveX controls), the
  // movie as an animated picture in its place, which the host plays by itself.
  if (refused) {
    const PictureEnd end = InsertMoviePicture(app.get(), sheet.get(), path, frame.width.AsDouble(),
                                              frame.height.AsDouble(), object, *refused);
    if (end == PictureEnd::Cancelled) return;
    ShowMessage(Wide(core::PictureInsertedPrompt(end == PictureEnd::InsertedCut)).c_str(),
                Wide(core::kFlashTitle).c_str(), core::kFlashMessageStyle);
    return;
  }
  host::Select(created.get());

  // The object again, by the selection's name.
  const host::Object added = host::OleObjectByName(app.get(), host::SelectionName(app.get()));

  // Shown, and its control set to play the movie kept in the workbook.
  host::SetVisible(added.get(), true);
  const host::Object flash = host::EmbeddedControl(added.get());
  host::SetFlashProperty(flash.get(), L"Playing", Variant::Bool(true));
  host::SetFlashProperty(flash.get(), L"Movie", Variant::Str(path));
  host::SetFlashProperty(flash.get(), L"EmbedMovie", Variant::Bool(true));

  // How to see it play; either answer will do.
  ShowMessage(Wide(core::kInsertedPrompt).c_str(), Wide(core::kFlashTitle).c_str(), core::kFlashMessageStyle);
  // The holders let go of the object, the player and the application.
}

}  // namespace embedding
