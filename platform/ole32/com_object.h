// ComObject: the reference count every COM object of the machine shares. An object starts with
// one reference (the one its creator hands out) and deletes itself when the last is released;
// the machine's ComRuntime counts it while it lives.
#pragma once

#include <objbase.h>

#include <initializer_list>
#include <utility>

namespace ambrix {

class ComRuntime;

class ComObject {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 protected:
  ComObject();
  virtual ~ComObject();

  ULONG add_ref() { return ++refs_; }
  ULONG release();

  // QueryInterface over a table of (IID, interface pointer of this object); IID_IUnknown answers
  // with the first entry, which is the object's identity.
  HRESULT query(REFIID riid, void** ppv, std::initializer_list<std::pair<const IID*, IUnknown*>> interfaces);

 private:
  ULONG refs_ = 1;
  ComRuntime* runtime_;
};

}  // namespace ambrix
