// Instance enumerators and instances.
#include <oleauto.h>

#include <limits>

#include "machine/api.h"
#include "wbem/wbem_objects.h"

namespace ambrix {

namespace {

// "WBEM_INFINITE" arrives as -1 or, through a 64-bit long, as 0xFFFFFFFF.
bool is_infinite(long timeout) { return timeout == -1 || timeout == static_cast<long>(0xFFFFFFFFu); }

bool valid_timeout(long timeout) {
  return is_infinite(timeout) || (timeout >= 0 && timeout <= std::numeric_limits<LONG>::max());
}

void sleep_until(Thread& self, VirtualMs when_ms) {
  const VirtualMs now_ms = self.machine().now_ms();
  if (when_ms > now_ms)
    wait_for_objects(self, {}, false, static_cast<DWORD>(when_ms - now_ms), "IEnumWbemClassObject::Next");
}

// Writes `value` into a fresh VARIANT and returns its CIM type.
CIMTYPE to_variant(const WmiValue& value, VARIANT* out) {
  if (out) VariantInit(out);
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (out) {
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocString(utf8_to_utf16(*text).c_str());
    }
    return CIM_STRING;
  }
  if (const auto* flag = std::get_if<bool>(&value)) {
    if (out) {
      out->vt = VT_BOOL;
      out->boolVal = *flag ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return CIM_BOOLEAN;
  }
  if (const auto* number = std::get_if<int32_t>(&value)) {
    if (out) {
      out->vt = VT_I4;
      out->lVal = *number;
    }
    return CIM_SINT32;
  }
  if (out) out->vt = VT_NULL;
  return CIM_EMPTY;
}

}  // namespace

// ---- instance -----------------------------------------------------------------------------------

WbemInstance::WbemInstance(std::string name_space, std::string class_name, WmiInstance properties)
    : name_space_(std::move(name_space)), class_name_(std::move(class_name)), properties_(std::move(properties)) {}

HRESULT WbemInstance::QueryInterface(REFIID riid, void** ppv) {
  return query(riid, ppv, {{&IID_IWbemClassObject, static_cast<IWbemClassObject*>(this)}});
}

HRESULT WbemInstance::Get(LPCWSTR wszName, long lFlags, VARIANT* pVal, CIMTYPE* pType, long* plFlavor) {
  if (!wszName || lFlags != 0) return WBEM_E_INVALID_PARAMETER;
  const std::string key = wmi_key(utf16_to_utf8(wszName));
  WmiValue value;
  long flavor = WBEM_FLAVOR_ORIGIN_SYSTEM;
  if (key == "__CLASS") {
    value = class_name_;
  } else if (key == "__NAMESPACE") {
    value = name_space_;
  } else if (key == "__GENUS") {
    value = int32_t{2};  // an instance, not a class
  } else {
    const WmiProperty* found = nullptr;
    for (const WmiProperty& property : properties_)
      if (!found && wmi_key(property.name) == key) found = &property;
    if (!found) return WBEM_E_NOT_FOUND;
    value = found->value;
    flavor = WBEM_FLAVOR_ORIGIN_LOCAL;
  }
  const CIMTYPE type = to_variant(value, pVal);
  if (pType) *pType = type;
  if (plFlavor) *plFlavor = flavor;
  return WBEM_S_NO_ERROR;
}

HRESULT WbemInstance::Clone(IWbemClassObject** ppCopy) {
  if (!ppCopy) return WBEM_E_INVALID_PARAMETER;
  *ppCopy = new WbemInstance(name_space_, class_name_, properties_);
  return WBEM_S_NO_ERROR;
}

// ---- enumerator ---------------------------------------------------------------------------------

WbemEnumerator::WbemEnumerator(WbemResultSet results, bool forward_only, size_t position)
    : results_(std::move(results)), forward_only_(forward_only), position_(position) {}

HRESULT WbemEnumerator::QueryInterface(REFIID riid, void** ppv) {
  return query(riid, ppv,
               {{&IID_IEnumWbemClassObject, static_cast<IEnumWbemClassObject*>(this)},
                {&IID_IClientSecurity, static_cast<IClientSecurity*>(this)}});
}

HRESULT WbemEnumerator::advance(long timeout, ULONG count, IWbemClassObject** out, ULONG* returned) {
  Thread* self = api_enter();
  if (!self) return WBEM_E_FAILED;
  const VirtualMs start_ms = self->machine().now_ms();
  const bool infinite = is_infinite(timeout);
  const VirtualMs deadline_ms = infinite ? 0 : start_ms + static_cast<VirtualMs>(timeout);
  while (*returned < count) {
    if (position_ == results_.instances.size()) return WBEM_S_FALSE;
    const VirtualMs ready_ms = results_.ready_ms[position_];
    if (!infinite && ready_ms > deadline_ms) {
      sleep_until(*self, deadline_ms);
      return WBEM_S_TIMEDOUT;
    }
    sleep_until(*self, ready_ms);
    if (out) out[*returned] = new WbemInstance(results_.name_space, results_.class_name, results_.instances[position_]);
    ++position_;
    ++*returned;
  }
  return WBEM_S_NO_ERROR;
}

HRESULT WbemEnumerator::Next(long lTimeout, ULONG uCount, IWbemClassObject** apObjects, ULONG* puReturned) {
  if (!apObjects || !puReturned || !valid_timeout(lTimeout)) return WBEM_E_INVALID_PARAMETER;
  *puReturned = 0;
  if (uCount == 0) return WBEM_S_FALSE;
  return advance(lTimeout, uCount, apObjects, puReturned);
}

HRESULT WbemEnumerator::Skip(long lTimeout, ULONG nCount) {
  if (!valid_timeout(lTimeout)) return WBEM_E_INVALID_PARAMETER;
  ULONG skipped = 0;
  return advance(lTimeout, nCount, nullptr, &skipped);
}

HRESULT WbemEnumerator::Reset() {
  if (forward_only_) return WBEM_E_INVALID_OPERATION;
  position_ = 0;
  return WBEM_S_NO_ERROR;
}

HRESULT WbemEnumerator::Clone(IEnumWbemClassObject** ppEnum) {
  if (!ppEnum) return WBEM_E_INVALID_PARAMETER;
  *ppEnum = nullptr;
  if (forward_only_) return WBEM_E_INVALID_OPERATION;
  *ppEnum = new WbemEnumerator(results_, forward_only_, position_);
  return WBEM_S_NO_ERROR;
}

HRESULT WbemEnumerator::QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                     OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                     void** pAuthInfo, DWORD* pCapabilites) {
  if (!same_object(pProxy, identity())) return E_INVALIDARG;
  return blanket_.query(pAuthnSvc, pAuthzSvc, pServerPrincName, pAuthnLevel, pImpLevel, pAuthInfo, pCapabilites);
}

HRESULT WbemEnumerator::SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR*,
                                   DWORD dwAuthnLevel, DWORD dwImpLevel, void*, DWORD dwCapabilities) {
  if (!same_object(pProxy, identity())) return E_INVALIDARG;
  return blanket_.set(dwAuthnSvc, dwAuthzSvc, dwAuthnLevel, dwImpLevel, dwCapabilities);
}

}  // namespace ambrix
