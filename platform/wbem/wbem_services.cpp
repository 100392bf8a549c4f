// The locator, namespace connections and their proxy security.
#include <strings.h>

#include "machine/api.h"
#include "wbem/wbem_objects.h"

namespace ambrix {

namespace {

// By COM convention a null BSTR and a zero-length one mean the same, so both count as "not given".
bool is_empty(const BSTR text) { return !text || !*text; }

WmiRepository& repository(Thread& self) { return self.machine().extension<WmiRepository>(); }

// Splits "\\\\server\\namespace" (or "//server/namespace") into the two; a path without a server
// is local.
void split_server(const std::string& path, std::string& server, std::string& name_space) {
  // Two leading slashes of either kind mark a server. "\\.\root\wmi" has its next slash at index
  // 3, which gives the server "." and the namespace "root\wmi". With no further slash, as in
  // "\\host", the namespace stays empty, and ConnectServer then reports it as invalid if the
  // server is local.
  const bool remote = path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  if (!remote) {
    server.clear();
    name_space = path;
    return;
  }
  const size_t end = path.find_first_of("\\/", 2);
  server = path.substr(2, end == std::string::npos ? std::string::npos : end - 2);
  name_space = end == std::string::npos ? std::string() : path.substr(end + 1);
}

// An empty server comes from a path without the "\\" prefix. The machine's own network name is not
// recognised here and counts as remote.
bool is_local_server(const std::string& server) {
  return server.empty() || server == "." || strcasecmp(server.c_str(), "localhost") == 0;
}

}  // namespace

// ---- proxy security -----------------------------------------------------------------------------

bool same_object(IUnknown* proxy, IUnknown* self) {
  // COM identity rule: two interface pointers belong to one object when both give the same
  // IUnknown pointer. Comparing `proxy` itself would fail for an IClientSecurity pointer, whose
  // address differs from that of the first base.
  if (!proxy) return false;
  IUnknown* identity = nullptr;
  if (FAILED(proxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) return false;
  // The reference can go before the comparison because only the pointer's value is used
  // afterwards.
  identity->Release();
  return identity == self;
}

HRESULT ProxyBlanket::query(DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName, DWORD* pAuthnLevel,
                            DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilities) const {
  if (pAuthnSvc) *pAuthnSvc = authn_service;
  if (pAuthzSvc) *pAuthzSvc = authz_service;
  if (pServerPrincName) *pServerPrincName = nullptr;
  if (pAuthnLevel) *pAuthnLevel = authn_level;
  if (pImpLevel) *pImpLevel = imp_level;
  if (pAuthInfo) *pAuthInfo = nullptr;
  if (pCapabilities) *pCapabilities = capabilities;
  return S_OK;
}

HRESULT ProxyBlanket::set(DWORD dwAuthnSvc, DWORD dwAuthzSvc, DWORD dwAuthnLevel, DWORD dwImpLevel,
                          DWORD dwCapabilities) {
  // Both levels are checked before the first assignment, so a refused call leaves the earlier
  // blanket whole.
  if (dwAuthnLevel > RPC_C_AUTHN_LEVEL_PKT_PRIVACY || dwImpLevel > RPC_C_IMP_LEVEL_DELEGATE) return E_INVALIDARG;
  authn_service = dwAuthnSvc == RPC_C_AUTHN_DEFAULT ? RPC_C_AUTHN_WINNT : dwAuthnSvc;
  authz_service = dwAuthzSvc == RPC_C_AUTHZ_DEFAULT ? RPC_C_AUTHZ_NONE : dwAuthzSvc;
  authn_level = dwAuthnLevel == RPC_C_AUTHN_LEVEL_DEFAULT ? RPC_C_AUTHN_LEVEL_CONNECT : dwAuthnLevel;
  // RPC_C_IMP_LEVEL_DEFAULT is stored as RPC_C_IMP_LEVEL_IDENTIFY, so asking for the default does
  // not open classes that require impersonation. Resolving it here also lets CreateInstanceEnum
  // compare levels by number.
  imp_level = dwImpLevel == RPC_C_IMP_LEVEL_DEFAULT ? RPC_C_IMP_LEVEL_IDENTIFY : dwImpLevel;
  capabilities = dwCapabilities;
  return S_OK;
}

// ---- locator ------------------------------------------------------------------------------------

HRESULT WbemLocator::QueryInterface(REFIID riid, void** ppv) {
  return query(riid, ppv, {{&IID_IWbemLocator, static_cast<IWbemLocator*>(this)}});
}

HRESULT WbemLocator::ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                                   const BSTR strLocale, long lSecurityFlags, const BSTR strAuthority,
                                   IWbemContext* pCtx, IWbemServices** ppNamespace) {
  Thread* self = api_enter();
  if (!self) return WBEM_E_FAILED;
  if (!ppNamespace || !strNetworkResource) return WBEM_E_INVALID_PARAMETER;
  *ppNamespace = nullptr;
  // WBEM_FLAG_CONNECT_USE_MAX_WAIT is accepted but changes nothing here; any other bit is refused.
  // The out pointer is already null by now, so this and the later failures leave no stale pointer
  // behind.
  if (lSecurityFlags & ~static_cast<long>(WBEM_FLAG_CONNECT_USE_MAX_WAIT)) return WBEM_E_INVALID_PARAMETER;
  std::string server, path;
  split_server(utf16_to_utf8(strNetworkResource), server, path);
  if (!is_local_server(server)) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  // WMI takes explicit credentials for remote connections only, and just local servers get this
  // far, so a user name or a password is an error.
  if (!is_empty(strUser) || !is_empty(strPassword)) return WBEM_E_LOCAL_CREDENTIALS;
  // Turns the client's spelling into the registered one: "root/wmi" becomes "ROOT\WMI". An empty
  // result means there is no such namespace.
  const std::string name = repository(*self).namespace_name(path);
  self->machine().trace_event("WMI ConnectServer \"" + path + "\"" + (name.empty() ? " invalid namespace" : ""));
  if (name.empty()) return WBEM_E_INVALID_NAMESPACE;
  *ppNamespace = new WbemServices(name);
  return WBEM_S_NO_ERROR;
}

// ---- namespace connection -----------------------------------------------------------------------

WbemServices::WbemServices(std::string name_space) : name_space_(std::move(name_space)) {}

HRESULT WbemServices::QueryInterface(REFIID riid, void** ppv) {
  return query(riid, ppv,
               {{&IID_IWbemServices, static_cast<IWbemServices*>(this)},
                {&IID_IClientSecurity, static_cast<IClientSecurity*>(this)}});
}

HRESULT WbemServices::QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName,
                                   DWORD* pAuthnLevel, DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites) {
  if (!same_object(pProxy, identity())) return E_INVALIDARG;
  return blanket_.query(pAuthnSvc, pAuthzSvc, pServerPrincName, pAuthnLevel, pImpLevel, pAuthInfo, pCapabilites);
}

HRESULT WbemServices::SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR*, DWORD dwAuthnLevel,
                                 DWORD dwImpLevel, void*, DWORD dwCapabilities) {
  // Also accepts the object's IClientSecurity pointer, because same_object compares identities.
  // The principal name and authentication info are dropped.
  if (!same_object(pProxy, identity())) return E_INVALIDARG;
  return blanket_.set(dwAuthnSvc, dwAuthzSvc, dwAuthnLevel, dwImpLevel, dwCapabilities);
}

HRESULT WbemServices::CreateInstanceEnum(const BSTR strFilter, long lFlags, IWbemContext*,
                                         IEnumWbemClassObject** ppEnum) {
  Thread* self = api_enter();
  if (!self) return WBEM_E_FAILED;
  if (!ppEnum || !strFilter) return WBEM_E_INVALID_PARAMETER;
  *ppEnum = nullptr;
  Machine& machine = self->machine();
  WbemResultSet results{name_space_, {}, {}, {}};
  // The repository is searched on each call, and `results.class_name` receives the registered
  // spelling for the trace and the enumerator.
  const WmiClassProvider* provider = repository(*self).find_class(name_space_, utf16_to_utf8(strFilter),
                                                                  &results.class_name);
  if (!provider) {
    machine.trace_event("WMI CreateInstanceEnum " + utf16_to_utf8(strFilter) + " invalid class");
    return WBEM_E_INVALID_CLASS;
  }
  // Checked before the provider runs, so a refused client does not trigger it.
  if (provider->requires_impersonation && blanket_.imp_level < RPC_C_IMP_LEVEL_IMPERSONATE) {
    machine.trace_event("WMI CreateInstanceEnum " + results.class_name + " access denied");
    return WBEM_E_ACCESS_DENIED;
  }
  // An empty function counts as a class without instances, and the enumeration still succeeds.
  if (provider->instances) results.instances = provider->instances();
  const VirtualMs start_ms = machine.now_ms();
  // The factor i + 1 delays the first instance too. With a start of 1000 and a delay of 50, three
  // instances become ready at 1050, 1100 and 1150; with a delay of 0 all are ready at once.
  for (size_t i = 0; i < results.instances.size(); ++i)
    results.ready_ms.push_back(start_ms + (i + 1) * provider->delay_per_instance_ms);
  machine.trace_event("WMI CreateInstanceEnum " + results.class_name + ": " +
                      std::to_string(results.instances.size()) + " instances");
  // Without WBEM_FLAG_RETURN_IMMEDIATELY the call is synchronous: it returns once the provider
  // has delivered everything.
  const VirtualMs done_ms = results.ready_ms.empty() ? start_ms : results.ready_ms.back();
  // In that example the wait is 1150 - 1000 = 150 ms. With no instances or no delay, done_ms
  // equals start_ms and the wait is skipped.
  if (!(lFlags & WBEM_FLAG_RETURN_IMMEDIATELY) && done_ms > start_ms)
    wait_for_objects(*self, {}, false, static_cast<DWORD>(done_ms - start_ms), "IWbemServices::CreateInstanceEnum");
  *ppEnum = new WbemEnumerator(std::move(results), (lFlags & WBEM_FLAG_FORWARD_ONLY) != 0);
  return WBEM_S_NO_ERROR;
}

}  // namespace ambrix
