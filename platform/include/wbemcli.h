// The WMI client API: the locator, namespace services, class objects and their enumerators, with
// the status codes and flags they use.
#pragma once

#include "oaidl.h"
#include "objbase.h"
#include "objidl.h"
#include "oleauto.h"
#include "unknwn.h"

// Wide enough for a CIMTYPE_ENUMERATION value combined with CIM_FLAG_ARRAY. Such a sum is not
// itself an enumerator, which is why Get and Next hand back this integer type and not the enum.
typedef long CIMTYPE;

// Status codes. The type is signed so that an HRESULT compares with them without conversions.
typedef enum tag_WBEMSTATUS : LONG {
  // Three names share the value 0, so a switch can have a case for just one of them.
  WBEM_NO_ERROR = 0,
  WBEM_S_NO_ERROR = 0,
  WBEM_S_SAME = 0,
  // A success code, so SUCCEEDED accepts it. IEnumWbemClassObject::Next returns it when it
  // delivers fewer objects than were asked for, which makes it the normal end of an enumeration. A
  // loop that tests only for failure would not stop here; it must also look at the returned count
  // or compare with WBEM_S_NO_ERROR.
  WBEM_S_FALSE = 1,
  // From here the success codes carry facility 4 in the upper word with the severity bit clear:
  // 0x40001 is (4 << 16) + 1, a positive number.
  WBEM_S_ALREADY_EXISTS = 0x40001,
  WBEM_S_RESET_TO_DEFAULT = 0x40002,
  WBEM_S_DIFFERENT = 0x40003,
  // The enumerator's Next ran out of its lTimeout before it had all the objects asked for. The
  // enumeration is not over, and a later call can deliver more.
  WBEM_S_TIMEDOUT = 0x40004,
  // Ends the property loop of IWbemClassObject::Next. It is a success code too, so it has to be
  // compared for by name.
  WBEM_S_NO_MORE_DATA = 0x40005,
  WBEM_S_OPERATION_CANCELLED = 0x40006,
  WBEM_S_PENDING = 0x40007,
  WBEM_S_DUPLICATE_OBJECTS = 0x40008,
  // The literal does not fit a signed 32-bit integer and would be unsigned; without the cast it
  // could not initialise an enumerator of a LONG-based enum in C++. The same holds for the other
  // failure codes. 0x80041002, for example, becomes -2147217406, and its sign bit is what FAILED
  // tests.
  WBEM_E_FAILED = (LONG)0x80041001,
  WBEM_E_NOT_FOUND = (LONG)0x80041002,
  // WMI's own refusal code, distinct from the general E_ACCESSDENIED. DCOM can refuse a call with
  // the latter before WMI sees it, so a caller that reports missing rights has to check for both.
  WBEM_E_ACCESS_DENIED = (LONG)0x80041003,
  WBEM_E_PROVIDER_FAILURE = (LONG)0x80041004,
  WBEM_E_TYPE_MISMATCH = (LONG)0x80041005,
  WBEM_E_OUT_OF_MEMORY = (LONG)0x80041006,
  WBEM_E_INVALID_CONTEXT = (LONG)0x80041007,
  WBEM_E_INVALID_PARAMETER = (LONG)0x80041008,
  WBEM_E_NOT_AVAILABLE = (LONG)0x80041009,
  WBEM_E_CRITICAL_ERROR = (LONG)0x8004100A,
  WBEM_E_INVALID_STREAM = (LONG)0x8004100B,
  WBEM_E_NOT_SUPPORTED = (LONG)0x8004100C,
  WBEM_E_INVALID_SUPERCLASS = (LONG)0x8004100D,
  WBEM_E_INVALID_NAMESPACE = (LONG)0x8004100E,
  WBEM_E_INVALID_OBJECT = (LONG)0x8004100F,
  WBEM_E_INVALID_CLASS = (LONG)0x80041010,
  WBEM_E_PROVIDER_NOT_FOUND = (LONG)0x80041011,
  WBEM_E_INVALID_PROVIDER_REGISTRATION = (LONG)0x80041012,
  WBEM_E_PROVIDER_LOAD_FAILURE = (LONG)0x80041013,
  WBEM_E_INITIALIZATION_FAILURE = (LONG)0x80041014,
  WBEM_E_TRANSPORT_FAILURE = (LONG)0x80041015,
  WBEM_E_INVALID_OPERATION = (LONG)0x80041016,
  // With WBEM_FLAG_RETURN_IMMEDIATELY, ExecQuery may succeed for a faulty query, and this code
  // then comes from the first Next on the enumerator.
  WBEM_E_INVALID_QUERY = (LONG)0x80041017,
  WBEM_E_INVALID_QUERY_TYPE = (LONG)0x80041018,
  WBEM_E_ALREADY_EXISTS = (LONG)0x80041019,
  // ConnectServer gives this when a user name or password is passed for a connection to the local
  // machine, where the caller's own identity is used. The values jump from 0x1019 to 0x1064, so a
  // switch over these names needs a default branch for codes that are not listed.
  WBEM_E_LOCAL_CREDENTIALS = (LONG)0x80041064
} WBEMSTATUS;

// Based on LONG because the values are passed as the long lTimeout of the enumerator's Next and
// Skip, which otherwise count in milliseconds.
typedef enum tag_WBEM_TIMEOUT_TYPE : LONG {
  // Makes Next a poll: it returns at once with whatever objects have already arrived.
  WBEM_NO_WAIT = 0,
  // All bits set, which is -1 as a LONG. Next then blocks until the objects asked for have
  // arrived, the enumeration ends or an error occurs.
  WBEM_INFINITE = (LONG)0xFFFFFFFF
} WBEM_TIMEOUT_TYPE;

// Several names here are 0 and only spell out a default. They can be combined with other flags for
// the reader's sake, but a test with & never finds them.
typedef enum tag_WBEM_GENERIC_FLAG_TYPE {
  // Makes the call semisynchronous: ExecQuery and the CreateXxxEnum calls return an enumerator
  // before the results are ready, and the waiting moves into Next.
  WBEM_FLAG_RETURN_IMMEDIATELY = 0x10,
  WBEM_FLAG_RETURN_WBEM_COMPLETE = 0,
  WBEM_FLAG_BIDIRECTIONAL = 0,
  // Lets WMI drop each object once it is delivered, which keeps large results cheap, but Reset and
  // Clone cannot be used on such an enumerator. It is commonly joined with
  // WBEM_FLAG_RETURN_IMMEDIATELY: 0x20 | 0x10 = 0x30.
  WBEM_FLAG_FORWARD_ONLY = 0x20,
  WBEM_FLAG_NO_ERROR_OBJECT = 0x40,
  WBEM_FLAG_RETURN_ERROR_OBJECT = 0,
  // Concerns the asynchronous calls, where it asks for progress reports through the sink's
  // SetStatus.
  WBEM_FLAG_SEND_STATUS = 0x80,
  WBEM_FLAG_DONT_SEND_STATUS = 0,
  // Asks that returned objects carry the system properties that locate them, such as __PATH, even
  // when the query selects only some properties. Without a path the object cannot be named later
  // in ExecMethod or DeleteInstance.
  WBEM_FLAG_ENSURE_LOCATABLE = 0x100,
  WBEM_FLAG_DIRECT_READ = 0x200,
  WBEM_FLAG_SEND_ONLY_SELECTED = 0,
  WBEM_RETURN_WHEN_COMPLETE = 0,
  // The same bit as WBEM_FLAG_RETURN_IMMEDIATELY under a second name; combining both changes
  // nothing.
  WBEM_RETURN_IMMEDIATELY = 0x10,
  // Covers bits 12 to 16. The named flags lie on either side of it: 0x200 is bit 9 and 0x20000 is
  // bit 17.
  WBEM_MASK_RESERVED_FLAGS = 0x1F000,
  // Adds the localised qualifiers, such as descriptions, that are stored apart from the basic
  // class definition.
  WBEM_FLAG_USE_AMENDED_QUALIFIERS = 0x20000,
  WBEM_FLAG_STRONG_VALIDATION = 0x100000
} WBEM_GENERIC_FLAG_TYPE;

// These share the lFlags argument with the generic flags. They use bits 0 and 1 while the generic
// ones start at 0x10, so they combine freely: a shallow, semisynchronous, forward-only enumeration
// is 1 | 0x10 | 0x20 = 0x31.
typedef enum tag_WBEM_QUERY_FLAG_TYPE {
  WBEM_FLAG_DEEP = 0,
  // Restricts CreateClassEnum to immediate subclasses and CreateInstanceEnum to instances of the
  // named class itself. The default, deep, follows the class tree down.
  WBEM_FLAG_SHALLOW = 1,
  // ExecQuery does not run the query but returns an object shaped like its results, from which the
  // property names can be read.
  WBEM_FLAG_PROTOTYPE = 2
} WBEM_QUERY_FLAG_TYPE;

// Meant for the lSecurityFlags argument of ConnectServer. The numbers repeat those of generic
// flags, 0x80 also being WBEM_FLAG_SEND_STATUS, so a value has a meaning only together with the
// call it goes to.
typedef enum tag_WBEM_CONNECT_OPTIONS {
  WBEM_FLAG_CONNECT_REPOSITORY_ONLY = 0x40,
  // Bounds the time ConnectServer may take, where by default an unreachable machine can hold the
  // caller for much longer.
  WBEM_FLAG_CONNECT_USE_MAX_WAIT = 0x80,
  WBEM_FLAG_CONNECT_PROVIDERS = 0x100
} WBEM_CONNECT_OPTIONS;

// Written through the plFlavor argument of IWbemClassObject::Get and Next to tell where a property
// comes from.
typedef enum tag_WBEM_FLAVOR_TYPE {
  WBEM_FLAVOR_ORIGIN_LOCAL = 0,
  WBEM_FLAVOR_ORIGIN_PROPAGATED = 0x20,
  // Marks system properties, whose names begin with two underscores, such as __CLASS. A loop over
  // all properties can use it to skip them.
  WBEM_FLAVOR_ORIGIN_SYSTEM = 0x40
} WBEM_FLAVOR_TYPE;

// Many values equal the matching VARTYPE: 3 is VT_I4, 8 is VT_BSTR and 11 is VT_BOOL. The VARIANT
// that Get fills can nevertheless hold another type than its CIMTYPE suggests, so read a value by
// its vt field and use the CIMTYPE to interpret it.
typedef enum tag_CIMTYPE_ENUMERATION {
  CIM_ILLEGAL = 0xFFF,
  CIM_EMPTY = 0,
  CIM_SINT8 = 16,
  CIM_UINT8 = 17,
  CIM_SINT16 = 2,
  CIM_UINT16 = 18,
  CIM_SINT32 = 3,
  // Delivered in a VT_I4, so large values look negative: 4294967295 arrives as -1 and must be cast
  // back to unsigned.
  CIM_UINT32 = 19,
  // Both 64-bit integer types are delivered as decimal text in a BSTR and have to be parsed;
  // reading llVal would read the pointer.
  CIM_SINT64 = 20,
  CIM_UINT64 = 21,
  CIM_REAL32 = 4,
  CIM_REAL64 = 5,
  CIM_BOOLEAN = 11,
  CIM_STRING = 8,
  // From here to CIM_CHAR16 the values have no VARTYPE of the same meaning. A datetime arrives as
  // a BSTR of 25 characters in DMTF form, with the offset from UTC in minutes at the end.
  CIM_DATETIME = 101,
  CIM_REFERENCE = 102,
  CIM_CHAR16 = 103,
  // The VARIANT holds an IUnknown pointer, to be queried for IWbemClassObject.
  CIM_OBJECT = 13,
  // Added to the element type and equal to VT_ARRAY: an array of strings is 0x2000 + 8 = 0x2008.
  // Mask this bit off before comparing with the element types above.
  CIM_FLAG_ARRAY = 0x2000
} CIMTYPE_ENUMERATION;

// Passed to CoCreateInstance to obtain an IWbemLocator, the entry point: its ConnectServer yields
// an IWbemServices, whose queries yield enumerators of class objects. These lines only declare the
// identifiers, so a program that uses one must also link its definition.
EXTERN_C const CLSID CLSID_WbemLocator;
EXTERN_C const IID IID_IWbemLocator;
EXTERN_C const IID IID_IWbemServices;
EXTERN_C const IID IID_IWbemClassObject;
EXTERN_C const IID IID_IEnumWbemClassObject;
EXTERN_C const IID IID_IWbemContext;
EXTERN_C const IID IID_IWbemCallResult;
EXTERN_C const IID IID_IWbemObjectSink;
EXTERN_C const IID IID_IWbemQualifierSet;

// Interfaces that calls take as arguments but that nothing here implements.
struct IWbemContext;
// As an incomplete type it can only be passed on as a pointer. Code that holds one cannot call
// Release on it, so null is the practical argument for optional results of this type.
struct IWbemCallResult;
struct IWbemObjectSink;
struct IWbemQualifierSet;
// Unlike the names above, this one is defined in full further down.
struct IWbemServices;

// {DC12A681-737F-11CF-884D-00AA004B2E24}
MIDL_INTERFACE("DC12A681-737F-11CF-884D-00AA004B2E24")
IWbemClassObject : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet** ppQualSet) = 0;
  virtual HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, long lFlags, VARIANT* pVal, CIMTYPE* pType,
                                        long* plFlavor) = 0;
  virtual HRESULT STDMETHODCALLTYPE Put(LPCWSTR wszName, long lFlags, VARIANT* pVal, CIMTYPE Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR wszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR wszQualifierName, long lFlags, VARIANT* pQualifierVal,
                                             SAFEARRAY** pNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginEnumeration(long lEnumFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Next(long lFlags, BSTR* strName, VARIANT* pVal, CIMTYPE* pType,
                                         long* plFlavor) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndEnumeration(void) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR wszProperty, IWbemQualifierSet** ppQualSet) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject** ppCopy) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectText(long lFlags, BSTR* pstrObjectText) = 0;
  virtual HRESULT STDMETHODCALLTYPE SpawnDerivedClass(long lFlags, IWbemClassObject** ppNewClass) = 0;
  virtual HRESULT STDMETHODCALLTYPE SpawnInstance(long lFlags, IWbemClassObject** ppNewInstance) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareTo(long lFlags, IWbemClassObject* pCompareTo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR wszName, BSTR* pstrClassName) = 0;
  virtual HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR strAncestor) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR wszName, long lFlags, IWbemClassObject** ppInSignature,
                                              IWbemClassObject** ppOutSignature) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR wszName, long lFlags, IWbemClassObject* pInSignature,
                                              IWbemClassObject* pOutSignature) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR wszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(long lEnumFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE NextMethod(long lFlags, BSTR* pstrName, IWbemClassObject** ppInSignature,
                                               IWbemClassObject** ppOutSignature) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndMethodEnumeration(void) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR wszMethod, IWbemQualifierSet** ppQualSet) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR wszMethodName, BSTR* pstrClassName) = 0;
};

// {027947E1-D731-11CE-A357-000000000001}
MIDL_INTERFACE("027947E1-D731-11CE-A357-000000000001")
IEnumWbemClassObject : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Reset(void) = 0;
  virtual HRESULT STDMETHODCALLTYPE Next(long lTimeout, ULONG uCount, IWbemClassObject** apObjects,
                                         ULONG* puReturned) = 0;
  virtual HRESULT STDMETHODCALLTYPE NextAsync(ULONG uCount, IWbemObjectSink* pSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(long lTimeout, ULONG nCount) = 0;
};

// {9556DC99-828C-11CF-A37E-00AA003240C7}
MIDL_INTERFACE("9556DC99-828C-11CF-A37E-00AA003240C7")
IWbemServices : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR strNamespace, long lFlags, IWbemContext* pCtx,
                                                  IWbemServices** ppWorkingNamespace,
                                                  IWbemCallResult** ppResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink* pSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryObjectSink(long lFlags, IWbemObjectSink** ppResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObject(const BSTR strObjectPath, long lFlags, IWbemContext* pCtx,
                                              IWbemClassObject** ppObject, IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR strObjectPath, long lFlags, IWbemContext* pCtx,
                                                   IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject* pObject, long lFlags, IWbemContext* pCtx,
                                             IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject* pObject, long lFlags, IWbemContext* pCtx,
                                                  IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR strClass, long lFlags, IWbemContext* pCtx,
                                                IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR strClass, long lFlags, IWbemContext* pCtx,
                                                     IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR strSuperclass, long lFlags, IWbemContext* pCtx,
                                                    IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR strSuperclass, long lFlags, IWbemContext* pCtx,
                                                         IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject* pInst, long lFlags, IWbemContext* pCtx,
                                                IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject* pInst, long lFlags, IWbemContext* pCtx,
                                                     IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR strObjectPath, long lFlags, IWbemContext* pCtx,
                                                   IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR strObjectPath, long lFlags, IWbemContext* pCtx,
                                                        IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR strFilter, long lFlags, IWbemContext* pCtx,
                                                       IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR strFilter, long lFlags, IWbemContext* pCtx,
                                                            IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR strQueryLanguage, const BSTR strQuery, long lFlags,
                                              IWbemContext* pCtx, IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR strQueryLanguage, const BSTR strQuery, long lFlags,
                                                   IWbemContext* pCtx, IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR strQueryLanguage, const BSTR strQuery,
                                                          long lFlags, IWbemContext* pCtx,
                                                          IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR strQueryLanguage, const BSTR strQuery,
                                                               long lFlags, IWbemContext* pCtx,
                                                               IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR strObjectPath, const BSTR strMethodName, long lFlags,
                                               IWbemContext* pCtx, IWbemClassObject* pInParams,
                                               IWbemClassObject** ppOutParams, IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR strObjectPath, const BSTR strMethodName, long lFlags,
                                                    IWbemContext* pCtx, IWbemClassObject* pInParams,
                                                    IWbemObjectSink* pResponseHandler) = 0;
};

// {DC12A687-737F-11CF-884D-00AA004B2E24}
MIDL_INTERFACE("DC12A687-737F-11CF-884D-00AA004B2E24")
IWbemLocator : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR strNetworkResource, const BSTR strUser,
                                                  const BSTR strPassword, const BSTR strLocale, long lSecurityFlags,
                                                  const BSTR strAuthority, IWbemContext* pCtx,
                                                  IWbemServices** ppNamespace) = 0;
};
