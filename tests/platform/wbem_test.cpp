// WMI through COM, driven the way a client program does it from a simulated thread: the locator,
// a namespace connection with its proxy security, instance enumeration with time-outs, property
// reads, the machine without WMI, and reference counts that free every object.
#include <ole2.h>
#include <wbemidl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "ole32/com_runtime.h"
#include "support/machine_fixture.h"
#include "wbem/wmi_repository.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using testing::run_program;

const char kWakeClass[] = "MSPower_DeviceWakeEnable";

std::vector<WmiInstance> wake_instances() {
  return {
      {{"InstanceName", std::string("PCI\\VEN_8086&DEV_1229\\4&1&0_0")}, {"Enable", true}},
      {{"InstanceName", std::string("USB\\VID_046D&PID_C00E\\5&2&1_0")}, {"Enable", false}},
      {{"InstanceName", WmiValue{}}, {"Enable", true}},
      {{"InstanceName", std::string("HID\\VID_046D&PID_C00E\\6&3&0_0")}, {"Enable", true}},
  };
}

// A connection as a client makes it: CoInitialize, the locator, ConnectServer and the blanket.
struct Connection {
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;

  HRESULT open(const char16_t* name_space = u"Root\\Wmi", bool set_blanket = true) {
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(&locator));
    if (FAILED(hr)) return hr;
    BSTR path = SysAllocString(name_space);
    hr = locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    SysFreeString(path);
    if (FAILED(hr) || !set_blanket) return hr;
    IClientSecurity* security = nullptr;
    hr = services->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security));
    if (FAILED(hr)) return hr;
    hr = security->SetBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    security->Release();
    return hr;
  }
  HRESULT enumerate(const char16_t* class_name, long flags, IEnumWbemClassObject** out) {
    BSTR name = SysAllocString(class_name);
    const HRESULT hr = services->CreateInstanceEnum(name, flags, nullptr, out);
    SysFreeString(name);
    return hr;
  }
  ~Connection() {
    if (services) services->Release();
    if (locator) locator->Release();
  }
};

std::string narrow(const OLECHAR* text) { return utf16_to_utf8(text); }

class WbemTest : public ::testing::Test {
 protected:
  explicit WbemTest(MachineConfig config = {}) : machine(std::move(config)) {}

  WmiRepository& wmi() { return machine.extension<WmiRepository>(); }
  ComRuntime& com() { return machine.extension<ComRuntime>(); }
  void add_wake_class(VirtualMs delay_ms = 0) {
    wmi().register_class("Root\\Wmi", kWakeClass, {[this] {
                                                     ++provider_calls;
                                                     return wake_instances();
                                                   },
                                                   delay_ms});
  }

  XpMachine machine;
  int provider_calls = 0;
};

// The whole road of a wake-enable check: every enabled instance name, in enumeration order.
TEST_F(WbemTest, EnumeratesWakeEnabledDevices) {
  add_wake_class();
  std::vector<std::string> enabled;
  run_program(machine, [&] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    {
      Connection connection;
      ASSERT_EQ(S_OK, connection.open());
      IEnumWbemClassObject* instances = nullptr;
      ASSERT_EQ(S_OK, connection.enumerate(u"MSPower_DeviceWakeEnable", 0, &instances));
      for (;;) {
        IWbemClassObject* instance = nullptr;
        ULONG returned = 0;
        const HRESULT hr = instances->Next(2000, 1, &instance, &returned);
        if (FAILED(hr) || returned == 0) {
          EXPECT_EQ(WBEM_S_FALSE, hr);
          break;
        }
        VARIANT name, enable;
        ASSERT_EQ(WBEM_S_NO_ERROR, instance->Get(u"InstanceName", 0, &name, nullptr, nullptr));
        if (name.vt == VT_BSTR && instance->Get(u"Enable", 0, &enable, nullptr, nullptr) == WBEM_S_NO_ERROR) {
          if (enable.vt == VT_BOOL && enable.boolVal == VARIANT_TRUE) enabled.push_back(narrow(name.bstrVal));
          VariantClear(&enable);
        }
        VariantClear(&name);
        instance->Release();
      }
      instances->Release();
    }
    CoUninitialize();
  });
  EXPECT_EQ((std::vector<std::string>{"PCI\\VEN_8086&DEV_1229\\4&1&0_0", "HID\\VID_046D&PID_C00E\\6&3&0_0"}), enabled);
  EXPECT_EQ(1, provider_calls);
  EXPECT_EQ(0, com().live_objects());
  EXPECT_EQ(0, com().live_blocks());
  EXPECT_NE(std::string::npos, machine.trace().text().find("WMI CreateInstanceEnum MSPower_DeviceWakeEnable: 4"));
}

class WbemWithoutWmiTest : public WbemTest {
 protected:
  WbemWithoutWmiTest() : WbemTest(MachineConfig{.missing_system_dlls = {"WBEMPROX.DLL"}}) {}
};

TEST_F(WbemWithoutWmiTest, LocatorIsNotRegistered) {
  add_wake_class();
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IWbemLocator* locator = reinterpret_cast<IWbemLocator*>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IWbemLocator, reinterpret_cast<void**>(&locator)));
    EXPECT_EQ(nullptr, locator);
    CoUninitialize();
  });
  EXPECT_EQ(0, provider_calls);
}

TEST_F(WbemTest, ConnectServerChecksTheNamespaceAndServer) {
  wmi().add_namespace("Root\\Maker\\Dock");
  struct Case {
    const char16_t* path;
    const char16_t* user;
    long flags;
    HRESULT expected;
  } cases[] = {
      {u"Root\\Wmi", nullptr, 0, WBEM_S_NO_ERROR},
      {u"ROOT\\WMI\\", nullptr, 0, WBEM_S_NO_ERROR},
      {u"root/wmi", nullptr, 0, WBEM_S_NO_ERROR},
      {u"\\\\.\\root\\cimv2", nullptr, 0, WBEM_S_NO_ERROR},
      {u"//localhost/root/wmi", nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, WBEM_S_NO_ERROR},
      {u"root\\maker", nullptr, 0, WBEM_S_NO_ERROR},
      {u"Root\\Nothing", nullptr, 0, WBEM_E_INVALID_NAMESPACE},
      {u"Wmi", nullptr, 0, WBEM_E_INVALID_NAMESPACE},
      {u"", nullptr, 0, WBEM_E_INVALID_NAMESPACE},
      {u"\\\\DOCKHOST\\root\\wmi", nullptr, 0, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)},
      {u"Root\\Wmi", u"Alice", 0, WBEM_E_LOCAL_CREDENTIALS},
      {u"Root\\Wmi", nullptr, 0x1, WBEM_E_INVALID_PARAMETER},
  };
  run_program(machine, [&] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IWbemLocator* locator = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                     reinterpret_cast<void**>(&locator)));
    for (size_t i = 0; i < std::size(cases); ++i) {
      BSTR path = SysAllocString(cases[i].path);
      BSTR user = SysAllocString(cases[i].user);
      IWbemServices* services = reinterpret_cast<IWbemServices*>(1);
      EXPECT_EQ(cases[i].expected,
                locator->ConnectServer(path, user, nullptr, nullptr, cases[i].flags, nullptr, nullptr, &services))
          << "case " << i;
      EXPECT_EQ(cases[i].expected == WBEM_S_NO_ERROR, services != nullptr) << "case " << i;
      if (services) services->Release();
      SysFreeString(user);
      SysFreeString(path);
    }
    IWbemServices* services = nullptr;
    EXPECT_EQ(WBEM_E_INVALID_PARAMETER,
              locator->ConnectServer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services));
    locator->Release();
    CoUninitialize();
  });
  EXPECT_EQ(0, com().live_objects());
}

TEST_F(WbemTest, UnknownClassAndUnsupportedCalls) {
  add_wake_class();
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    Connection connection;
    ASSERT_EQ(S_OK, connection.open());
    IEnumWbemClassObject* instances = reinterpret_cast<IEnumWbemClassObject*>(1);
    EXPECT_EQ(WBEM_E_INVALID_CLASS, connection.enumerate(u"MSPower_DeviceEnable", 0, &instances));
    EXPECT_EQ(nullptr, instances);
    EXPECT_EQ(WBEM_E_INVALID_PARAMETER, connection.services->CreateInstanceEnum(nullptr, 0, nullptr, &instances));
    // The class lives in Root\Wmi only.
    Connection cimv2;
    ASSERT_EQ(S_OK, cimv2.open(u"Root\\CIMV2"));
    EXPECT_EQ(WBEM_E_INVALID_CLASS, cimv2.enumerate(u"MSPower_DeviceWakeEnable", 0, &instances));
    // Case does not matter for class names.
    ASSERT_EQ(S_OK, connection.enumerate(u"mspower_devicewakeenable", 0, &instances));
    instances->Release();

    BSTR wql = SysAllocString(u"WQL");
    BSTR query = SysAllocString(u"SELECT * FROM MSPower_DeviceWakeEnable");
    EXPECT_EQ(WBEM_E_NOT_SUPPORTED, connection.services->ExecQuery(wql, query, 0, nullptr, &instances));
    SysFreeString(query);
    SysFreeString(wql);
    CoUninitialize();
  });
}

TEST_F(WbemTest, ImpersonationIsNeededForTheWakeClass) {
  add_wake_class();
  wmi().register_class("Root\\Wmi", "OpenToAll", {[] { return std::vector<WmiInstance>(1); }, 0, false});
  run_program(machine, [] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    Connection connection;
    ASSERT_EQ(S_OK, connection.open(u"Root\\Wmi", /*set_blanket=*/false));
    IEnumWbemClassObject* instances = nullptr;
    EXPECT_EQ(WBEM_E_ACCESS_DENIED, connection.enumerate(u"MSPower_DeviceWakeEnable", 0, &instances));
    ASSERT_EQ(S_OK, connection.enumerate(u"OpenToAll", 0, &instances));
    instances->Release();

    // The blanket belongs to the proxy it is set on.
    IClientSecurity* security = nullptr;
    ASSERT_EQ(S_OK, connection.services->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security)));
    EXPECT_EQ(E_INVALIDARG, security->SetBlanket(connection.locator, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                                 EOAC_NONE));
    EXPECT_EQ(E_INVALIDARG, security->SetBlanket(connection.services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                                 RPC_C_AUTHN_LEVEL_CALL, 9, nullptr, EOAC_NONE));
    DWORD level = 0;
    EXPECT_EQ(S_OK, security->QueryBlanket(connection.services, nullptr, nullptr, nullptr, nullptr, &level, nullptr,
                                           nullptr));
    EXPECT_EQ(static_cast<DWORD>(RPC_C_IMP_LEVEL_IDENTIFY), level);
    security->Release();

    EXPECT_EQ(S_OK, CoSetProxyBlanket(connection.services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
    ASSERT_EQ(S_OK, connection.enumerate(u"MSPower_DeviceWakeEnable", 0, &instances));
    instances->Release();
    CoUninitialize();
  });
}

TEST_F(WbemTest, GetReadsPropertiesIntoVariants) {
  wmi().register_class("Root\\Wmi", kWakeClass, {[] {
                         return std::vector<WmiInstance>{{{"InstanceName", std::string("ACPI\\PNP0C0A\\1_0")},
                                                          {"Enable", false},
                                                          {"Level", int32_t{-3}},
                                                          {"Active", WmiValue{}}}};
                       }});
  run_program(machine, [this] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    Connection connection;
    ASSERT_EQ(S_OK, connection.open());
    IEnumWbemClassObject* instances = nullptr;
    ASSERT_EQ(S_OK, connection.enumerate(u"MSPower_DeviceWakeEnable", 0, &instances));
    IWbemClassObject* instance = nullptr;
    ULONG returned = 0;
    ASSERT_EQ(WBEM_S_NO_ERROR, instances->Next(WBEM_INFINITE, 1, &instance, &returned));
    instances->Release();

    struct Case {
      const char16_t* name;
      VARTYPE vt;
      CIMTYPE type;
    } cases[] = {
        {u"InstanceName", VT_BSTR, CIM_STRING}, {u"ENABLE", VT_BOOL, CIM_BOOLEAN},
        {u"Level", VT_I4, CIM_SINT32},         {u"Active", VT_NULL, CIM_EMPTY},
        {u"__CLASS", VT_BSTR, CIM_STRING},     {u"__GENUS", VT_I4, CIM_SINT32},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      VARIANT value;
      value.vt = VT_ERROR;
      CIMTYPE type = -1;
      ASSERT_EQ(WBEM_S_NO_ERROR, instance->Get(cases[i].name, 0, &value, &type, nullptr)) << "case " << i;
      EXPECT_EQ(cases[i].vt, value.vt) << "case " << i;
      EXPECT_EQ(cases[i].type, type) << "case " << i;
      VariantClear(&value);
    }
    VARIANT value;
    ASSERT_EQ(WBEM_S_NO_ERROR, instance->Get(u"InstanceName", 0, &value, nullptr, nullptr));
    EXPECT_EQ("ACPI\\PNP0C0A\\1_0", narrow(value.bstrVal));
    VariantClear(&value);
    ASSERT_EQ(WBEM_S_NO_ERROR, instance->Get(u"Enable", 0, &value, nullptr, nullptr));
    EXPECT_EQ(VARIANT_FALSE, value.boolVal);
    ASSERT_EQ(WBEM_S_NO_ERROR, instance->Get(u"Level", 0, &value, nullptr, nullptr));
    EXPECT_EQ(-3, value.lVal);
    ASSERT_EQ(WBEM_S_NO_ERROR, instance->Get(u"__CLASS", 0, &value, nullptr, nullptr));
    EXPECT_EQ("MSPower_DeviceWakeEnable", narrow(value.bstrVal));
    VariantClear(&value);

    EXPECT_EQ(WBEM_E_NOT_FOUND, instance->Get(u"Enabled", 0, &value, nullptr, nullptr));
    EXPECT_EQ(WBEM_E_INVALID_PARAMETER, instance->Get(nullptr, 0, &value, nullptr, nullptr));
    EXPECT_EQ(WBEM_E_INVALID_PARAMETER, instance->Get(u"Enable", 1, &value, nullptr, nullptr));
    CIMTYPE type = 0;
    EXPECT_EQ(WBEM_S_NO_ERROR, instance->Get(u"InstanceName", 0, nullptr, &type, nullptr));
    EXPECT_EQ(CIM_STRING, type);
    instance->Release();
    CoUninitialize();
    EXPECT_EQ(0, com().live_blocks());
  });
}

// A slow provider hands out one instance every 1500 ms of virtual time; Next waits for at most
// its time-out.
TEST_F(WbemTest, NextTimesOutOnASlowProvider) {
  add_wake_class(/*delay_ms=*/1500);
  run_program(machine, [this] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    Connection connection;
    ASSERT_EQ(S_OK, connection.open());
    IEnumWbemClassObject* instances = nullptr;
    const VirtualMs start = machine.now_ms();
    ASSERT_EQ(S_OK, connection.enumerate(u"MSPower_DeviceWakeEnable",
                                         WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, &instances));
    EXPECT_EQ(start, machine.now_ms());

    struct Step {
      long timeout_ms;
      ULONG count;
      HRESULT expected;
      ULONG returned;
      VirtualMs at_ms;  // virtual time after the call, from the start
    } steps[] = {
        {2000, 1, WBEM_S_NO_ERROR, 1, 1500},       // ready within the time-out
        {1000, 1, WBEM_S_TIMEDOUT, 0, 2500},       // the second comes at 3000
        {WBEM_INFINITE, 1, WBEM_S_NO_ERROR, 1, 3000},
        {WBEM_NO_WAIT, 1, WBEM_S_TIMEDOUT, 0, 3000},
        {2000, 4, WBEM_S_TIMEDOUT, 1, 5000},       // the third at 4500, the fourth at 6000
        {WBEM_INFINITE, 4, WBEM_S_FALSE, 1, 6000},  // the last one, then the end
        {WBEM_INFINITE, 1, WBEM_S_FALSE, 0, 6000},
        {WBEM_INFINITE, 0, WBEM_S_FALSE, 0, 6000},
        {-2, 1, WBEM_E_INVALID_PARAMETER, 0, 6000},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      IWbemClassObject* objects[4] = {};
      ULONG returned = 99;
      EXPECT_EQ(steps[i].expected, instances->Next(steps[i].timeout_ms, steps[i].count, objects, &returned))
          << "step " << i;
      if (steps[i].expected != WBEM_E_INVALID_PARAMETER) {
        EXPECT_EQ(steps[i].returned, returned) << "step " << i;
      }
      EXPECT_EQ(start + steps[i].at_ms, machine.now_ms()) << "step " << i;
      for (ULONG k = 0; k < steps[i].returned; ++k) objects[k]->Release();
    }
    EXPECT_EQ(WBEM_E_INVALID_OPERATION, instances->Reset());
    instances->Release();
    CoUninitialize();
  });
  EXPECT_EQ(0, com().live_objects());
}

// Without WBEM_FLAG_RETURN_IMMEDIATELY the enumeration is synchronous: the call itself waits for
// the slow provider, and Next then never waits.
TEST_F(WbemTest, SynchronousEnumerationWaitsInCreateInstanceEnum) {
  add_wake_class(/*delay_ms=*/1500);
  run_program(machine, [this] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    Connection connection;
    ASSERT_EQ(S_OK, connection.open());
    IEnumWbemClassObject* instances = nullptr;
    const VirtualMs start = machine.now_ms();
    ASSERT_EQ(S_OK, connection.enumerate(u"MSPower_DeviceWakeEnable", 0, &instances));
    EXPECT_EQ(start + 6000, machine.now_ms());
    IWbemClassObject* objects[4] = {};
    ULONG returned = 0;
    EXPECT_EQ(WBEM_S_NO_ERROR, instances->Next(WBEM_NO_WAIT, 4, objects, &returned));
    EXPECT_EQ(4u, returned);
    for (IWbemClassObject* object : objects) object->Release();
    // A bidirectional enumerator starts again, without asking the provider again.
    EXPECT_EQ(WBEM_S_NO_ERROR, instances->Reset());
    EXPECT_EQ(WBEM_S_NO_ERROR, instances->Skip(WBEM_NO_WAIT, 3));
    EXPECT_EQ(WBEM_S_FALSE, instances->Next(WBEM_NO_WAIT, 4, objects, &returned));
    EXPECT_EQ(1u, returned);
    objects[0]->Release();
    instances->Release();
    CoUninitialize();
  });
  EXPECT_EQ(1, provider_calls);
}

// Every object is freed when its last reference goes, whatever order the client releases in.
TEST_F(WbemTest, LastReleaseFreesEachObject) {
  add_wake_class();
  run_program(machine, [this] {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    IWbemLocator* locator = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                     reinterpret_cast<void**>(&locator)));
    EXPECT_EQ(1, com().live_objects());
    IUnknown* aggregate = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_WbemLocator, locator, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                      reinterpret_cast<void**>(&aggregate)));
    IWbemServices* not_a_locator = nullptr;
    EXPECT_EQ(E_NOINTERFACE, locator->QueryInterface(IID_IWbemServices, reinterpret_cast<void**>(&not_a_locator)));
    EXPECT_EQ(1, com().live_objects());

    BSTR path = SysAllocString(u"Root\\Wmi");
    IWbemServices* services = nullptr;
    ASSERT_EQ(S_OK, locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services));
    SysFreeString(path);
    EXPECT_EQ(0u, locator->Release());  // the connection outlives its locator
    EXPECT_EQ(1, com().live_objects());

    IClientSecurity* security = nullptr;
    ASSERT_EQ(S_OK, services->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security)));
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, security->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(services), identity);
    EXPECT_EQ(2u, identity->Release());
    ASSERT_EQ(S_OK, security->SetBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                         RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
    EXPECT_EQ(1u, security->Release());

    IEnumWbemClassObject* instances = nullptr;
    BSTR name = SysAllocString(u"MSPower_DeviceWakeEnable");
    ASSERT_EQ(S_OK, services->CreateInstanceEnum(name, 0, nullptr, &instances));
    SysFreeString(name);
    IWbemClassObject* objects[2] = {};
    ULONG returned = 0;
    ASSERT_EQ(WBEM_S_NO_ERROR, instances->Next(WBEM_INFINITE, 2, objects, &returned));
    EXPECT_EQ(4, com().live_objects());
    EXPECT_EQ(0u, services->Release());
    EXPECT_EQ(0u, instances->Release());
    EXPECT_EQ(2, com().live_objects());  // instances live on by themselves
    IWbemClassObject* copy = nullptr;
    ASSERT_EQ(WBEM_S_NO_ERROR, objects[0]->Clone(&copy));
    EXPECT_EQ(0u, objects[0]->Release());
    VARIANT value;
    ASSERT_EQ(WBEM_S_NO_ERROR, copy->Get(u"Enable", 0, &value, nullptr, nullptr));
    EXPECT_EQ(VARIANT_TRUE, value.boolVal);
    EXPECT_EQ(0u, copy->Release());
    EXPECT_EQ(0u, objects[1]->Release());
    EXPECT_EQ(0, com().live_objects());
    CoUninitialize();
  });
}

}  // namespace
}  // namespace ambrix
