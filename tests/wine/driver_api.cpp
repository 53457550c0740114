/*
 * Loads a driver library by path and fills each function pointer of DriverApi by looking up the
 * export of the same name, with the Windows loader or with dlopen/dlsym elsewhere. An export that
 * is not found leaves its pointer null and adds its name to missing_; it does not make Load fail.
 * Unload releases the library and resets the object to its empty state.
 */
#include "driver_api.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace wt {

namespace {

void* Symbol(void* library, const char* name) {
#ifdef _WIN32
  // GetProcAddress returns a FARPROC, cast to void* so that both platforms give Bind the same kind
  // of result.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

// Fn comes from the slot's declared type, so the cast gives the export the signature that the
// header declares for it.
template <class Fn>
void Bind(void* library, Fn*& slot, const char* name, std::vector<std::string>& missing) {
  slot = reinterpret_cast<Fn*>(Symbol(library, name));
  if (!slot) missing.emplace_back(name);
}

}  // namespace

bool DriverApi::Load(const std::string& path, std::string& error) {
#ifdef _WIN32
  library_ = LoadLibraryA(path.c_str());
  if (!library_) error = "LoadLibrary failed, error " + std::to_string(GetLastError());
#else
  // RTLD_NOW resolves every symbol the library needs at load time, so an unresolved one fails here
  // rather than at its first call.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) error = dlerror();
#endif
  if (!library_) return false;
  // Cleared first so that the list holds only the names missing from this library.
  missing_.clear();
  // Load returns true even when exports are missing, so callers check Missing() before using any
  // pointer.
  Bind(library_, Version, "Version", missing_);
  Bind(library_, Check, "Check", missing_);
  Bind(library_, GetDriverInfo, "GetDriverInfo", missing_);
  Bind(library_, QueryProc, "QueryProc", missing_);
  Bind(library_, MakeDriver, "MakeDriver", missing_);
  Bind(library_, Init, "Init", missing_);
  Bind(library_, Done, "Done", missing_);
  Bind(library_, DisposeDriver, "DisposeDriver", missing_);
  Bind(library_, DriverProc, "DriverProc", missing_);
  Bind(library_, BufferInfo, "BufferInfo", missing_);
  Bind(library_, SetBufferAddr, "SetBufferAddr", missing_);
  Bind(library_, InputRequest, "InputRequest", missing_);
  Bind(library_, InputRequestCompleted, "InputRequestCompleted", missing_);
  Bind(library_, InputFinalized, "InputFinalized", missing_);
  Bind(library_, GetInput, "GetInput", missing_);
  Bind(library_, OutputRequest, "OutputRequest", missing_);
  Bind(library_, OutputRequestCompleted, "OutputRequestCompleted", missing_);
  Bind(library_, OutputFinalized, "OutputFinalized", missing_);
  return true;
}

// With no library loaded, there is nothing to release and this counts as success.
bool DriverApi::Unload() {
  if (!library_) return true;
#ifdef _WIN32
  const bool ok = FreeLibrary(static_cast<HMODULE>(library_)) != FALSE;
#else
  const bool ok = dlclose(library_) == 0;
#endif
  *this = DriverApi{};
  // The reset has already nulled every pointer and emptied the list, even when the system refused
  // to unload.
  return ok;
}

}  // namespace wt
