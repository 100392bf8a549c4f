// ole32 and oleaut32: apartments, in-process object creation through a DLL's class factory,
// reference counts, task memory, GUID strings, BSTR and VARIANT.
#include <ole2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "ole32/com_object.h"
#include "ole32/com_runtime.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;

// {6A3E1C20-5B7D-4F11-9C2A-0123456789AB}: a class served by the test DLL below.
const CLSID kTestClass = {0x6A3E1C20, 0x5B7D, 0x4F11, {0x9C, 0x2A, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}};
const char kTestDll[] = "C:\\WINDOWS\\system32\\comtest.dll";

int g_destroyed = 0;

class TestObject final : public IUnknown, private ComObject {
 public:
  ~TestObject() override { ++g_destroyed; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return query(riid, ppv, {{&IID_IUnknown, static_cast<IUnknown*>(this)}});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
};

class TestFactory final : public IClassFactory, private ComObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return query(riid, ppv, {{&IID_IClassFactory, static_cast<IClassFactory*>(this)}});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = new TestObject;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

HRESULT STDAPICALLTYPE test_get_class_object(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  *ppv = nullptr;
  if (clsid != kTestClass) return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = new TestFactory;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

class Ole32Test : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = 0; }

  // Registers the test class, served by kTestDll when `with_dll`.
  void add_test_class(bool with_dll = true) {
    if (with_dll) {
      Image image;
      image.path = kTestDll;
      image.is_dll = true;
      image.exports = {{"DllGetClassObject", 0, reinterpret_cast<FARPROC>(&test_get_class_object)}};
      machine.register_image(std::move(image));
    }
    machine.extension<ComRuntime>().register_inproc_class(kTestClass, kTestDll);
  }

  ComRuntime& com() { return machine.extension<ComRuntime>(); }

  XpMachine machine;
};

TEST_F(Ole32Test, ApartmentCountsNestAndKeepTheirModel) {
  run_program(machine, [] {
    EXPECT_EQ(E_INVALIDARG, CoInitializeEx(reinterpret_cast<void*>(1), COINIT_MULTITHREADED));
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // A failed call does not count: two CoUninitialize calls leave the thread outside COM.
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&object)));
    CoUninitialize();
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&object)));
    EXPECT_EQ(nullptr, object);
    CoUninitialize();  // one too many: harmless
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
  });
}

TEST_F(Ole32Test, ApartmentsBelongToThreads) {
  add_test_class();
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          IUnknown* object = nullptr;
          return static_cast<DWORD>(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                     reinterpret_cast<void**>(&object)));
        },
        nullptr, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker, 1000));
    DWORD code = 0;
    GetExitCodeThread(worker, &code);
    EXPECT_EQ(static_cast<DWORD>(CO_E_NOTINITIALIZED), code);
    CloseHandle(worker);
    CoUninitialize();
  });
}

TEST_F(Ole32Test, CreateInstanceLoadsTheServerOnceAndCountsReferences) {
  add_test_class();
  run_program(machine, [this] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&second)));
    EXPECT_NE(first, second);
    EXPECT_EQ(2, com().live_objects());  // the factories are gone again
    EXPECT_NE(nullptr, GetModuleHandleA("comtest.dll"));

    IClassFactory* not_there = reinterpret_cast<IClassFactory*>(1);
    EXPECT_EQ(E_NOINTERFACE, first->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&not_there)));
    EXPECT_EQ(nullptr, not_there);
    IUnknown* same = nullptr;
    ASSERT_EQ(S_OK, first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)));
    EXPECT_EQ(first, same);
    EXPECT_EQ(3u, first->AddRef());
    EXPECT_EQ(2u, first->Release());
    EXPECT_EQ(1u, same->Release());
    EXPECT_EQ(0, g_destroyed);
    EXPECT_EQ(0u, first->Release());
    EXPECT_EQ(1, g_destroyed);
    second->Release();
    EXPECT_EQ(2, g_destroyed);
    EXPECT_EQ(0, com().live_objects());
    CoUninitialize();
  });
}

TEST_F(Ole32Test, CreateInstanceFailures) {
  add_test_class();
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
      const CLSID* clsid;
      DWORD context;
      IUnknown* outer;
      const IID* iid;
      HRESULT expected;
    } cases[] = {
        {&unknown, CLSCTX_INPROC_SERVER, nullptr, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {&kTestClass, CLSCTX_LOCAL_SERVER, nullptr, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {&kTestClass, CLSCTX_INPROC_SERVER, nullptr, &IID_IClassFactory, E_NOINTERFACE},
        {&kTestClass, CLSCTX_INPROC_SERVER, reinterpret_cast<IUnknown*>(8), &IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      void* object = reinterpret_cast<void*>(1);
      EXPECT_EQ(cases[i].expected, CoCreateInstance(*cases[i].clsid, cases[i].outer, cases[i].context,
                                                    *cases[i].iid, &object))
          << "case " << i;
      EXPECT_EQ(nullptr, object) << "case " << i;
    }
    EXPECT_EQ(E_POINTER, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr));
    CoUninitialize();
  });
  EXPECT_EQ(1, g_destroyed);  // the object whose QueryInterface failed was freed at once
}

TEST_F(Ole32Test, ClassWhoseDllTheMachineLacksIsNotRegistered) {
  add_test_class(/*with_dll=*/false);
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    void* object = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoGetClassObject(kTestClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                    &object));
    CoUninitialize();
  });
}

TEST_F(Ole32Test, ProxyBlanketNeedsClientSecurity) {
  add_test_class();
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&object)));
    EXPECT_EQ(E_NOINTERFACE, CoSetProxyBlanket(object, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                               RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
    EXPECT_EQ(E_INVALIDARG, CoSetProxyBlanket(nullptr, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                              RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
    object->Release();
    CoUninitialize();
  });
}

TEST_F(Ole32Test, GuidStringsRoundTrip) {
  run_program(machine, [] {
    OLECHAR text[39];
    EXPECT_EQ(0, StringFromGUID2(IID_IClientSecurity, text, 38));
    ASSERT_EQ(39, StringFromGUID2(IID_IClientSecurity, text, 39));
    EXPECT_EQ(std::u16string(u"{0000013D-0000-0000-C000-000000000046}"), std::u16string(text));
    IID parsed = GUID_NULL;
    EXPECT_EQ(S_OK, IIDFromString(text, &parsed));
    EXPECT_TRUE(IsEqualIID(IID_IClientSecurity, parsed));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, CLSIDFromString(u"{6a3e1c20-5b7d-4f11-9c2a-0123456789ab}", &clsid));
    EXPECT_EQ(kTestClass, clsid);
    EXPECT_EQ(S_OK, CLSIDFromString(nullptr, &clsid));
    EXPECT_EQ(GUID_NULL, clsid);

    const char16_t* const bad[] = {
        u"",
        u"6A3E1C20-5B7D-4F11-9C2A-0123456789AB",
        u"{6A3E1C20-5B7D-4F11-9C2A-0123456789AB",
        u"{6A3E1C20-5B7D-4F11-9C2A-0123456789AG}",
        u"{6A3E1C20-5B7D-4F11-9C2A+0123456789AB}",
        u"{6A3E1C20-5B7D-4F11-9C2A-0123456789AB}x",
        u"WbemScripting.SWbemLocator",
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
      clsid = kTestClass;
      EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(bad[i], &clsid)) << "case " << i;
      EXPECT_EQ(E_INVALIDARG, IIDFromString(bad[i], &parsed)) << "case " << i;
      EXPECT_EQ(kTestClass, clsid) << "case " << i;  // left alone on failure
    }

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(kTestClass, &allocated));
    EXPECT_EQ(std::u16string(u"{6A3E1C20-5B7D-4F11-9C2A-0123456789AB}"), std::u16string(allocated));
    CoTaskMemFree(allocated);
  });
}

TEST_F(Ole32Test, TaskMemoryAndBstrBlocksAreCounted) {
  run_program(machine, [this] {
    void* block = CoTaskMemAlloc(0);
    ASSERT_NE(nullptr, block);
    block = CoTaskMemRealloc(block, 64);
    ASSERT_NE(nullptr, block);
    BSTR text = SysAllocString(u"Root\\Wmi");
    EXPECT_EQ(2, com().live_blocks());
    CoTaskMemFree(block);
    SysFreeString(text);
    CoTaskMemFree(nullptr);
    SysFreeString(nullptr);
    EXPECT_EQ(nullptr, CoTaskMemRealloc(CoTaskMemAlloc(8), 0));
    EXPECT_EQ(0, com().live_blocks());
  });
}

TEST_F(Ole32Test, BstrKeepsItsLengthAndTerminator) {
  run_program(machine, [] {
    BSTR text = SysAllocString(u"InstanceName");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(12u, SysStringLen(text));
    EXPECT_EQ(24u, SysStringByteLen(text));
    EXPECT_EQ(24u, reinterpret_cast<const DWORD*>(text)[-1]);
    EXPECT_EQ(0, text[12]);
    SysFreeString(text);

    // A counted string may hold NULs; its length is not where the first NUL is.
    BSTR counted = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(3u, SysStringLen(counted));
    EXPECT_EQ(u'b', counted[2]);
    SysFreeString(counted);
    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(4u, SysStringLen(zeroed));
    EXPECT_EQ(0, zeroed[0]);
    SysFreeString(zeroed);

    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, SysStringLen(empty));
    SysFreeString(empty);
  });
}

TEST_F(Ole32Test, VariantClearFreesWhatTheVariantOwns) {
  add_test_class();
  run_program(machine, [this] {
    EXPECT_EQ(VARIANT_BOOL(-1), VARIANT_TRUE);
    VARIANT value;
    value.vt = VT_BSTR;
    VariantInit(&value);
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(S_OK, VariantClear(&value));

    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"PCI\\VEN_8086");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(S_OK, VariantCopy(&copy, &value));
    EXPECT_NE(value.bstrVal, copy.bstrVal);
    EXPECT_EQ(std::u16string(u"PCI\\VEN_8086"), std::u16string(copy.bstrVal));
    EXPECT_EQ(2, com().live_blocks());
    EXPECT_EQ(S_OK, VariantClear(&value));
    EXPECT_EQ(S_OK, VariantClear(&copy));
    EXPECT_EQ(VT_EMPTY, copy.vt);
    EXPECT_EQ(0, com().live_blocks());

    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    value.vt = VT_UNKNOWN;
    ASSERT_EQ(S_OK, CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&value.punkVal)));
    EXPECT_EQ(S_OK, VariantClear(&value));
    EXPECT_EQ(1, g_destroyed);
    CoUninitialize();

    // Scalars own nothing; unknown types are refused and left as they are.
    const VARTYPE scalars[] = {VT_NULL, VT_I4, VT_BOOL, VT_I2, VT_UI1, VT_BSTR | VT_BYREF};
    for (VARTYPE vt : scalars) {
      value.vt = vt;
      value.lVal = 7;
      EXPECT_EQ(S_OK, VariantClear(&value)) << vt;
      EXPECT_EQ(VT_EMPTY, value.vt) << vt;
    }
    value.vt = 0x7F;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&value));
    EXPECT_EQ(0x7F, value.vt);
  });
}

}  // namespace
}  // namespace ambrix
