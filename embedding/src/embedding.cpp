/*
 * Both insertion commands here throw E_NOTIMPL at once, before the application pointer is used.
 */
#include "embedding/embedding.h"

#include "com/error.h"

namespace embedding {

void InsertFlash(IDispatch*) { throw com::Error(E_NOTIMPL, L"Inserting a Flash movie is not available yet"); }
void InsertGif(IDispatch*) { throw com::Error(E_NOTIMPL, L"Inserting a GIF picture is not available yet"); }

}  // namespace embedding
