/*
 * Callers leave a movie or a stop under the lock and then set an auto-reset event; the overlay
 * thread reads them through Next and Interruption. Stop and Shut also bracket the time in which
 * the player's pool expects memory back, and giving_back_ pairs each BeginGivingBack with one
 * EndGivingBack.
 */
#include "mailbox.h"

#include "com/error.h"
#include "overlay.h"
#include "wren/budget.h"

namespace wren {

Mailbox::Mailbox(std::unique_ptr<OverlayMovie> first)
    : pending_(std::move(first)), wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (!wake_) throw com::Error(HRESULT_FROM_WIN32(GetLastError()), L"Cannot create the overlay's event");
}

Mailbox::~Mailbox() {
  if (giving_back_) wren::PlayerMemory().EndGivingBack();  // a thread that could not shut it
}

bool Mailbox::Post(std::unique_ptr<OverlayMovie>& movie) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!open_ || stop_) return false;
  pending_ = std::move(movie);
  SetEvent(wake_.get());
  return true;
}

void Mailbox::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    stopping_ = true;
    pending_.reset();
    // A second Stop, or one after Shut, begins nothing, since no later Shut would end it.
    if (!shut_ && !giving_back_) {
      giving_back_ = true;
      wren::PlayerMemory().BeginGivingBack();
    }
  }
  SetEvent(wake_.get());
}

std::unique_ptr<OverlayMovie> Mailbox::Next() {
  std::lock_guard<std::mutex> hold(lock_);
  if (stop_ || !pending_) {
    open_ = false;
    return nullptr;
  }
  // The move leaves pending_ null, so Interruption answers Replaced only for a movie posted after
  // this one.
  return std::move(pending_);
}

std::optional<Outcome> Mailbox::Interruption() {
  std::lock_guard<std::mutex> hold(lock_);
  if (stop_) return Outcome::Stopped;
  if (pending_) return Outcome::Replaced;
  return std::nullopt;
}

bool Mailbox::OpenWindow() {
  std::lock_guard<std::mutex> hold(lock_);
  return !stop_;
}

void Mailbox::Shut() {
  std::lock_guard<std::mutex> hold(lock_);
  open_ = false;
  pending_.reset();
  shut_ = true;
  if (giving_back_) {
    giving_back_ = false;
    wren::PlayerMemory().EndGivingBack();
  }
}

}  // namespace wren
