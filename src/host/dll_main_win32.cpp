// The library's entry point. It does nothing when the library is loaded;
// when a host frees it, it gives back what the runtime linked into the
// library keeps for the host's thread.
//
// The runtime's POSIX-threads layer (under the C++ library's start-up and
// exception tables, among others) keeps a record for every thread that
// calls into it: a thread-local slot, a duplicated handle of the thread and
// an event. It releases a thread's record when that thread detaches, which
// it learns from the library's thread-local-storage callbacks. The loader
// sends no such detach for the threads that outlive the library, so the
// host's thread would keep one record, one handle, one event and one of the
// process's 1088 thread-local slots for every load; after enough reloads
// the slots run out and the host with them. Here the freeing host's thread
// detaches before the library goes: the callbacks are run for it, and the
// slot the runtime emptied on the way is freed. The C++ library's reserve
// for throwing when memory is short (73 kB on x86-64) is given back too; it
// would otherwise stay allocated with every load.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The runtime's own interface, after windows.h.
#include <pthread.h>

#include <array>

// The C++ runtime's own release of what it keeps for the process's life
// (the reserve for exceptions), made for memory checkers and for this.
namespace __gnu_cxx {
void __freeres();
}  // namespace __gnu_cxx

namespace {

// TLS_MINIMUM_AVAILABLE slots in the thread block and 1024 in its expansion.
constexpr DWORD kTlsSlots = 64 + 1024;

void RunTlsCallbacks(HINSTANCE module, DWORD reason) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  if (entry.VirtualAddress == 0) return;
  const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
  // A virtual address, relocated by the loader like the callbacks it lists.
  for (auto* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks); callback && *callback;
       ++callback) {
    (*callback)(module, reason, nullptr);
  }
}

// The calling thread leaves the library: its runtime record goes, and the
// slots that held the record and that the runtime emptied are freed. Only
// this library's code runs in between, so a slot that went from a value to
// none is one of its own.
void DetachCallingThread(HINSTANCE module) {
  // The record exists from here on, whatever the thread did before, so the
  // runtime's slot shows in the comparison below.
  pthread_self();
  std::array<LPVOID, kTlsSlots> before{};
  for (DWORD slot = 0; slot < kTlsSlots; ++slot) before[slot] = TlsGetValue(slot);
  RunTlsCallbacks(module, DLL_THREAD_DETACH);
  for (DWORD slot = 0; slot < kTlsSlots; ++slot) {
    if (before[slot] && !TlsGetValue(slot)) TlsFree(slot);
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  // A null reserved argument: FreeLibrary, the process goes on. At the
  // process's end nothing needs giving back.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    DetachCallingThread(module);
    __gnu_cxx::__freeres();  // nothing throws any more: the last caller has left
  }
  return TRUE;
}
