// The vtable side of the add-in's dual interfaces. The slots follow the type
// library exactly (each property: get, then putref; then the methods in their
// published order; each interface's from its member table, connect_members.def
// and cbevents_members.def), so
// early-bound and marshalled clients reach the same code as calls by name.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/dispatch.h"
#include "com/dual.h"
#include "shell/identity.h"

namespace shell {

// Parameters and results of _Connect's slots, by the type names of connect_members.def.
#define TESSALY_SLOT_PARAM_None(param)
#define TESSALY_SLOT_PARAM_String(param) BSTR param
#define TESSALY_SLOT_PARAM_Object(param) IDispatch* param
#define TESSALY_SLOT_RESULT_None(param_type)
#define TESSALY_SLOT_RESULT_String(param_type) TESSALY_SLOT_COMMA_##param_type BSTR* result
#define TESSALY_SLOT_RESULT_Object(param_type) TESSALY_SLOT_COMMA_##param_type IDispatch** result
#define TESSALY_SLOT_COMMA_None
#define TESSALY_SLOT_COMMA_String ,
#define TESSALY_SLOT_COMMA_Object ,
#define TESSALY_SLOT_SIGNATURE(slot, param_type, param, result) \
  slot(TESSALY_SLOT_PARAM_##param_type(param) TESSALY_SLOT_RESULT_##result(param_type))

struct IConnect : public IDispatch {  // _Connect
#define TESSALY_PROPERTY(token, slot, dispid, name)                          \
  virtual HRESULT STDMETHODCALLTYPE get_##slot(IDispatch** value) = 0;        \
  virtual HRESULT STDMETHODCALLTYPE putref_##slot(IDispatch* value) = 0;
#define TESSALY_METHOD(token, slot, dispid, name, param_type, param, result) \
  virtual HRESULT STDMETHODCALLTYPE TESSALY_SLOT_SIGNATURE(slot, param_type, param, result) = 0;
  // The ribbon callbacks, one slot per command in the command table's order.
#define TESSALY_COMMAND(token, ...) virtual HRESULT STDMETHODCALLTYPE token(IDispatch* control) = 0;
#define TESSALY_EFFECT(token, ...) TESSALY_COMMAND(token)
#include "core/connect_members.def"
};

struct ICbEvents : public IDispatch {  // _cbEvents
#include "com/dual/vtable.inc"
#include "shell/cbevents_members.def"
};

}  // namespace shell

COM_INTERFACE_IID(shell::IConnect, shell::kIidConnect)
COM_INTERFACE_IID(shell::ICbEvents, shell::kIidCbEvents)
