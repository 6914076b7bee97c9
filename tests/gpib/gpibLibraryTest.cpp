// Loading a GPIB library at run time, and choosing the backend by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "gpib/gpibDrivers.h"
#include "gpib/runtime/gpibRuntimeLibrary.h"
#include "gpibFixture.h"

namespace mirvale::test {
namespace {

TEST(GpibLibraryLoading, MissingOrRefusedLibraryReportsMinusOne) {
  for (const char* name : {"libmirvale-no-such-gpib.so.0", "", "./libmirvalefakegpib_complete.so"}) {
    auto library = createRuntimeGPIBLibrary(name);
    EXPECT_EQ(library->loadResult(), kGpibLibraryMissing) << name;
    EXPECT_NE(library->unavailableReason(), "") << name;
    // A backend that did not load stays silent even when called.
    EXPECT_LT(library->ibdev(0, 4, 0, 11, 0, 0), 0);
    EXPECT_TRUE(library->ibsta() & kGpibStatusError);
  }
}

TEST(GpibLibraryLoading, MissingEntryPointReportsMinusTwoAndReleasesTheLibrary) {
  {
    // RTLD_NOLOAD yields a handle only for a library that is still loaded, so the null at the end
    // proves the release while this backend is alive. A TFakeLibraryRecords in this test would
    // hold the library open and spoil that check.
    auto library = createRuntimeGPIBLibrary(kPartialFakeLibrary);
    EXPECT_EQ(library->loadResult(), kGpibEntryPointMissing);
    EXPECT_EQ(library->unavailableReason(), std::string("GPIB library ") + kPartialFakeLibrary +
                                                " has no entry point ibrd");
    // Released already, not only when the backend goes.
    EXPECT_EQ(dlopen(kPartialFakeLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

TEST(GpibLibraryLoading, LinkOnALibraryWithoutAnEntryPointNeverCallsIntoIt) {
  // Holds the library open, since the loader drops its own reference when ibrd is not found.
  // Without this the call counter could not be read at the end.
  TFakeLibraryRecords records(kPartialFakeLibrary);
  ASSERT_TRUE(records.loaded()) << dlerror();
  auto library = createRuntimeGPIBLibrary(kPartialFakeLibrary);
  ASSERT_EQ(library->loadResult(), kGpibEntryPointMissing);
  TRecordingTerminalView view;
  TGPIBLink link(library.get(), view);
  link.gpibStartUp();
  typeLine(link, "*idn?");
  link.gpibWrite("set mid 1\r\n\n");
  link.gpibRead();
  EXPECT_EQ(records.calls(), 0);
  EXPECT_EQ(link.lines().front(),
            std::string("GPIB link unavailable: GPIB library ") + kPartialFakeLibrary + " has no entry point ibrd");
}

TEST(GpibLibraryLoading, CompleteLibraryIsCalledWithTheSupplysAddressAndItsStatusVariables) {
  TFakeLibraryRecords records(kCompleteFakeLibrary);
  ASSERT_TRUE(records.loaded()) << dlerror();
  auto library = createRuntimeGPIBLibrary(kCompleteFakeLibrary);
  ASSERT_EQ(library->loadResult(), kGpibLoaded) << library->unavailableReason();
  // The stand-in keeps them as linux-gpib's process-wide variables do.
  EXPECT_NE(library->summary().find("status from ibsta, count from ibcnt"), std::string::npos)
      << library->summary();
  TRecordingTerminalView view;
  TGPIBLink link(library.get(), view);
  link.gpibStartUp();
  // In the order of ibdev's parameters: board 0, primary address 4, secondary address 0, timeout
  // code 11, and 0 for both the EOT and EOS modes.
  EXPECT_EQ(records.openArguments(), (std::vector<int>{0, 4, 0, 11, 0, 0}));
  EXPECT_EQ(link.gpibDevice(), 16);
  EXPECT_EQ(link.lines(), (std::deque<std::string>{"GPIB Device Handle: 16", "$", "FAKE,GPIB", "$"}));
}

TEST(GpibBackendChoice, ByNameWithoutRegardToCase) {
  std::string error;
  TGPIBSettings settings;
  settings.device = "SIM";
  auto sim = createGPIBLibrary(settings, error);
  ASSERT_TRUE(sim);
  EXPECT_TRUE(sim->simulated());
  EXPECT_EQ(sim->loadResult(), kGpibLoaded);

  settings.device = "Library";
  settings.libraryName = "libmirvale-no-such-gpib.so.0";
  // A library that cannot be loaded still gives a backend object, whose loadResult tells the
  // failure. Only an unknown device name gives none and sets the error text.
  auto real = createGPIBLibrary(settings, error);
  ASSERT_TRUE(real);
  EXPECT_EQ(real->name(), "library");
  EXPECT_EQ(real->loadResult(), kGpibLibraryMissing);

  settings.device = "ni";
  EXPECT_FALSE(createGPIBLibrary(settings, error));
  EXPECT_EQ(error, "unknown GPIB device \"ni\" (choose library or sim)");
}

TEST(GpibBackendChoice, SettingsAndCommandLine) {
  TIniFile ini;
  TGPIBSettings defaults = readGPIBSettings(ini);
  EXPECT_EQ(defaults.device, "library");
  EXPECT_EQ(defaults.libraryName, "libgpib.so.0");

  // The key is found although its case differs, and a library entry with nothing after the equals
  // sign leaves the default name in place.
  ini.loadFromText("[gpib]\nDEVICE = sim\nlibrary=\n");
  TGPIBSettings s = readGPIBSettings(ini);
  EXPECT_EQ(s.device, "sim");
  EXPECT_EQ(s.libraryName, "libgpib.so.0");

  std::vector<std::string> args = {"run", "--gpib-device", "library", "x.exp"};
  std::string why;
  // The option and its value are both taken out of the arguments, and the others keep their order.
  ASSERT_TRUE(takeGPIBDeviceOption(args, s, why));
  EXPECT_EQ(s.device, "library");
  EXPECT_EQ(args, (std::vector<std::string>{"run", "x.exp"}));
  // An option at the very end has no value to take, so the call fails and says why.
  args = {"--gpib-device"};
  EXPECT_FALSE(takeGPIBDeviceOption(args, s, why));
  EXPECT_EQ(why, "--gpib-device takes a value");
}

}  // namespace
}  // namespace mirvale::test
