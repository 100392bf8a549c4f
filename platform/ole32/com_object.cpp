#include "ole32/com_object.h"

#include "ole32/com_runtime.h"

namespace ambrix {

ComObject::ComObject() : runtime_(ComRuntime::current()) {
  if (runtime_) runtime_->object_created();
}

ComObject::~ComObject() {
  if (runtime_) runtime_->object_destroyed();
}

ULONG ComObject::release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT ComObject::query(REFIID riid, void** ppv,
                         std::initializer_list<std::pair<const IID*, IUnknown*>> interfaces) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* found = nullptr;
  if (riid == IID_IUnknown) found = interfaces.begin()->second;
  for (const auto& [iid, pointer] : interfaces)
    if (!found && riid == *iid) found = pointer;
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  *ppv = found;
  return S_OK;
}

}  // namespace ambrix
