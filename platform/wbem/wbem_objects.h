// The COM objects of the WMI client: the locator, a connection to one namespace, an instance
// enumerator and an instance. They live in the client's process, as the locator DLL's objects
// and proxies do on Windows; the instances come from the machine's WmiRepository.
#pragma once

#include <wbemcli.h>

#include <string>
#include <vector>

#include "ole32/com_object.h"
#include "wbem/wmi_repository.h"

namespace ambrix {

// The security blanket a client set on a proxy; a fresh proxy identifies but does not allow
// impersonation, as for a process that never called CoInitializeSecurity.
struct ProxyBlanket {
  // The first four initial values are written out a second time in set(), where they replace the
  // RPC_C_..._DEFAULT constants, so a change here must be made there too.
  DWORD authn_service = RPC_C_AUTHN_WINNT;
  DWORD authz_service = RPC_C_AUTHZ_NONE;
  DWORD authn_level = RPC_C_AUTHN_LEVEL_CONNECT;
  // RPC_C_IMP_LEVEL_IDENTIFY (2) lies below RPC_C_IMP_LEVEL_IMPERSONATE (3), so
  // WbemServices::CreateInstanceEnum answers WBEM_E_ACCESS_DENIED for a class whose provider
  // requires impersonation until the client raises the level through SetBlanket.
  DWORD imp_level = RPC_C_IMP_LEVEL_IDENTIFY;
  DWORD capabilities = EOAC_NONE;

  // Any out pointer may be null and is then skipped. The principal name and the authentication
  // info come back as null, because set() has no parameters for them and the struct keeps neither.
  HRESULT query(DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName, DWORD* pAuthnLevel,
                DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilities) const;
  // Judges only the values. Whether the proxy belongs to the object is for the caller to check
  // first, as WbemServices::SetBlanket does with same_object.
  HRESULT set(DWORD dwAuthnSvc, DWORD dwAuthzSvc, DWORD dwAuthnLevel, DWORD dwImpLevel, DWORD dwCapabilities);
};

// True when `proxy` is an interface of the object whose identity is `self`.
bool same_object(IUnknown* proxy, IUnknown* self);

// Holds no state between calls: ConnectServer parses the path, looks the namespace up in the
// calling thread's machine and hands out a separate WbemServices for each successful call.
// ComObject is a private base, so AddRef and Release have to forward to its add_ref and release by
// hand.
class WbemLocator final : public IWbemLocator, private ComObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                                          const BSTR strLocale, long lSecurityFlags, const BSTR strAuthority,
                                          IWbemContext* pCtx, IWbemServices** ppNamespace) override;
};

// The members are plain values with no pointer back to the repository or the enumerator, so an
// instance stays usable after the enumeration is released or its class is removed. Properties are
// read one at a time through Get; the calls that would list, change or derive something are stubs.
class WbemInstance final : public IWbemClassObject, private ComObject {
 public:
  WbemInstance(std::string name_space, std::string class_name, WmiInstance properties);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  // The stubs return their error without writing to any out parameter, so a caller has to look at
  // the result before it touches a BSTR, VARIANT or object pointer it passed in.
  HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, long lFlags, VARIANT* pVal, CIMTYPE* pType,
                                long* plFlavor) override;
  HRESULT STDMETHODCALLTYPE Put(LPCWSTR, long, VARIANT*, CIMTYPE) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, long, VARIANT*, SAFEARRAY**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE BeginEnumeration(long) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Next(long, BSTR*, VARIANT*, CIMTYPE*, long*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE EndEnumeration() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject** ppCopy) override;
  HRESULT STDMETHODCALLTYPE GetObjectText(long, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE SpawnDerivedClass(long, IWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE SpawnInstance(long, IWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE CompareTo(long, IWbemClassObject*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, long, IWbemClassObject**, IWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, long, IWbemClassObject*, IWbemClassObject*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(long) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE NextMethod(long, BSTR*, IWbemClassObject**, IWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }

 private:
  std::string name_space_;
  std::string class_name_;
  WmiInstance properties_;
};

// The instances of one enumeration with the virtual time at which each becomes available.
struct WbemResultSet {
  std::string name_space;
  // The registered spelling, written by WmiRepository::find_class: a client asking for
  // "mspower_devicewakeenable" gets "MSPower_DeviceWakeEnable" here if the provider registered it
  // so.
  std::string class_name;
  std::vector<WmiInstance> instances;
  // Runs parallel to `instances`, so both vectors must keep the same length. Entry i is an
  // absolute virtual time, not a delay: an enumeration begun at 1000 with 50 ms per instance gives
  // its three instances 1050, 1100 and 1150.
  std::vector<VirtualMs> ready_ms;
};

// Works on a finished result set: the provider has already run inside
// WbemServices::CreateInstanceEnum, so a client walks through the machine's state as of that call,
// however late it asks for the instances. The two COM interfaces belong to one object and share
// its blanket.
class WbemEnumerator final : public IEnumWbemClassObject, public IClientSecurity, private ComObject {
 public:
  // Takes the set by value so that CreateInstanceEnum can move it in without copying the
  // instances; that call relies on the default position of 0 for a new enumeration.
  WbemEnumerator(WbemResultSet results, bool forward_only, size_t position = 0);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  // IEnumWbemClassObject and IClientSecurity each bring their own IUnknown. This override and the
  // one of Release serve both, so references taken through either interface are counted together.
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Next(long lTimeout, ULONG uCount, IWbemClassObject** apObjects,
                                 ULONG* puReturned) override;
  HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject** ppEnum) override;
  HRESULT STDMETHODCALLTYPE Skip(long lTimeout, ULONG nCount) override;
  HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                         OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                         void** pAuthInfo, DWORD* pCapabilites) override;
  HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                       OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                       void* pAuthInfo, DWORD dwCapabilities) override;
  // The blanket is a member of the object, not of an interface pointer, so there is no second
  // proxy that could carry different security settings.
  HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

 private:
  // Advances over up to `count` instances, waiting for each until the time-out; `out` (when not
  // null) receives them.
  HRESULT advance(long timeout, ULONG count, IWbemClassObject** out, ULONG* returned);
  // Converting `this` directly to IUnknown* would be ambiguous, as both interfaces derive from it.
  // The cast fixes one of the two, and it must be the pointer that QueryInterface gives for
  // IID_IUnknown, since same_object compares exactly these.
  IUnknown* identity() { return static_cast<IEnumWbemClassObject*>(this); }

  WbemResultSet results_;
  // Comes from WBEM_FLAG_FORWARD_ONLY in the flags of CreateInstanceEnum.
  bool forward_only_;
  size_t position_;
  // Separate from the connection's blanket: CreateInstanceEnum passes none along, so a new
  // enumerator begins with the defaults even when the client has raised the level on its
  // IWbemServices.
  ProxyBlanket blanket_;
};

// A connection is just a namespace name and a blanket. The client normally sets the blanket first,
// through IClientSecurity, and then calls CreateInstanceEnum, which reads the impersonation level
// at that moment; changing the blanket later has no effect on enumerators already handed out.
class WbemServices final : public IWbemServices, public IClientSecurity, private ComObject {
 public:
  // Does not check the name; ConnectServer passes only a non-empty one that the repository
  // returned.
  explicit WbemServices(std::string name_space);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

  // Of the IWbemServices methods, only CreateInstanceEnum does any work. The others fail without
  // touching their out parameters, so a client can neither run a WQL query nor fetch a single
  // object by path.
  HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, long, IWbemContext*, IWbemServices**,
                                          IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE QueryObjectSink(long, IWbemObjectSink**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetObject(const BSTR, long, IWbemContext*, IWbemClassObject**,
                                      IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, long, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, long, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, long, IWbemContext*, IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, long, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, long, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  // `strFilter` is the name of the class to enumerate, compared without case. The flags decide
  // whether the call waits for the last instance and whether the enumerator is forward-only; other
  // bits are ignored.
  HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR strFilter, long lFlags, IWbemContext* pCtx,
                                               IEnumWbemClassObject** ppEnum) override;
  HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR, const BSTR, long, IWbemContext*, IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, long, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, long, IWbemContext*,
                                                  IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, long, IWbemContext*,
                                                       IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR, const BSTR, long, IWbemContext*, IWbemClassObject*,
                                       IWbemClassObject**, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, long, IWbemContext*, IWbemClassObject*,
                                            IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }

  HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                         OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                         void** pAuthInfo, DWORD* pCapabilites) override;
  HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                       OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                       void* pAuthInfo, DWORD dwCapabilities) override;
  HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

 private:
  // Must name the same base as the pointer QueryInterface gives for IID_IUnknown, for the reason
  // given at WbemEnumerator::identity.
  IUnknown* identity() { return static_cast<IWbemServices*>(this); }

  // In the repository's spelling, such as "ROOT\WMI". It is looked up again for each enumeration,
  // so a class registered after the client connected is found as well.
  std::string name_space_;
  // Shared by all interface pointers to this connection: a level set through one of them holds for
  // the others.
  ProxyBlanket blanket_;
};

}  // namespace ambrix
