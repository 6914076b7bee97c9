/*
 * Picks the GPIB backend by name from one table, which also supplies the name check, the lists of
 * choices and the error text, so a new row reaches all of them. Each row pairs a name and a
 * description with a function that builds the library from the settings.
 */
#include "gpib/gpibDrivers.h"

#include <algorithm>

#include "common/numberText.h"
#include "gpib/runtime/gpibRuntimeLibrary.h"
#include "gpib/sim/virtualMagnetSupply.h"

namespace mirvale {

namespace {

std::unique_ptr<TGPIBLibrary> runtimeLibrary(const TGPIBSettings& settings) {
  return createRuntimeGPIBLibrary(settings.libraryName);
}

// Takes the settings only to fit the table's creator signature; nothing in them affects the
// virtual supply.
std::unique_ptr<TGPIBLibrary> virtualSupply(const TGPIBSettings&) { return createVirtualMagnetSupply(); }

}  // namespace

const std::vector<TGPIBBackend>& gpibBackends() {
  static const std::vector<TGPIBBackend> backends = {
      {"library", "the GPIB library loaded at run time", runtimeLibrary},
      {"sim", "the virtual magnet current supply", virtualSupply},
  };
  return backends;
}

const std::vector<std::string>& gpibDriverNames() {
  // Built once from the table on first use, so the returned reference stays valid for later
  // callers.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TGPIBBackend& b : gpibBackends()) n.push_back(b.name);
    return n;
  }();
  return names;
}

bool isGPIBBackend(const std::string& name) {
  const auto& names = gpibDriverNames();
  // Must compare as createGPIBLibrary does, so that a name accepted here also finds its row there.
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return equalsNoCase(n, name); });
}

std::string gpibBackendChoices() { return choiceList(gpibDriverNames()); }

std::string gpibBackendDescriptions() {
  std::vector<std::string> items;
  for (const TGPIBBackend& b : gpibBackends()) items.push_back(std::string(b.name) + " (" + b.description + ")");
  return choiceList(items);
}

std::string unknownGPIBDevice(const std::string& name) {
  return "unknown GPIB device \"" + name + "\" (choose " + gpibBackendChoices() + ")";
}

// The first matching row's result is returned as it comes; error is filled only when no row
// matches, and is otherwise left empty.
std::unique_ptr<TGPIBLibrary> createGPIBLibrary(const TGPIBSettings& settings, std::string& error) {
  error.clear();
  for (const TGPIBBackend& backend : gpibBackends())
    if (equalsNoCase(settings.device, backend.name)) return backend.create(settings);
  error = unknownGPIBDevice(settings.device);
  return nullptr;
}

}  // namespace mirvale
