// Storing a number into an output argument of an automation call. A late-bound
// Basic caller passes a reference to a Variant (which then receives a Long); an
// early-bound one passes a reference to a typed variable, which keeps its type.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace wren {

// One output, prepared before anything is written so that a call stores all its
// outputs or none.
class NumberOutput {
 public:
  NumberOutput() = default;
  NumberOutput(const NumberOutput&) = delete;
  NumberOutput& operator=(const NumberOutput&) = delete;
  ~NumberOutput();

  // True when `arg` is a reference that can receive a number.
  static bool Accepts(const VARIANT* arg);

  // Converts `value` to the type `arg` refers to. S_OK, DISP_E_OVERFLOW when it does
  // not fit, DISP_E_TYPEMISMATCH when `arg` cannot receive a number.
  HRESULT Prepare(VARIANT* arg, long value);
  // Writes the prepared value (after a successful Prepare).
  void Commit();

 private:
  VARIANT* target_ = nullptr;  // what Commit writes through
  VARIANT value_{};            // the converted value
};

}  // namespace wren
