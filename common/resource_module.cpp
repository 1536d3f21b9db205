/*
 * Holds the module in one function-local static owner, constructed by whichever of the three
 * public functions runs first.
 */
#include "common/resource_module.h"

#include "common/win/unique_handle.h"

namespace engb {
namespace {

unique_hmodule& Module() {
  static unique_hmodule module;
  return module;
}

}  // namespace

HMODULE GetResourceModule() { return Module().get(); }

void SetResourceModule(HMODULE module) { Module().reset(module); }

void FreeResourceModule() { Module().reset(); }

}  // namespace engb
