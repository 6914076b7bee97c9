/*
 * Matches the configured device name against the known backends and gives the caller ownership of
 * the one created.
 */
#include "gpib/gpibDrivers.h"

#include "common/numberText.h"
#include "gpib/runtime/gpibRuntimeLibrary.h"
#include "gpib/sim/virtualMagnetSupply.h"

namespace mirvale {

std::unique_ptr<TGPIBLibrary> createGPIBLibrary(const TGPIBSettings& settings, std::string& error) {
  error.clear();
  const std::string& name = settings.device;
  // A failed load still returns an object and leaves error empty, so callers must also check
  // loadResult().
  if (equalsNoCase(name, "library")) return createRuntimeGPIBLibrary(settings.libraryName);
  if (equalsNoCase(name, "sim")) return createVirtualMagnetSupply();
  error = "unknown GPIB device \"" + name + "\" (choose library or sim)";
  return nullptr;
}

}  // namespace mirvale
