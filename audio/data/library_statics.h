// Process-wide objects of the library that are made on first use and stay until the shared
// library is unloaded: never at static destruction of a program that links the library in,
// where the render thread may still use them.
#pragma once

#include <utility>

namespace Torv {

// Registers destroy(object) for DestroyLibraryStatics. Thread-safe.
void AtLibraryUnload(void (*destroy)(void*), void* object);

// Destroys every registered object, the newest first. Runs when the shared library is unloaded,
// after the library was shut down; nothing may use the objects afterwards.
void DestroyLibraryStatics();

// A new T that DestroyLibraryStatics deletes.
template <class T, class... Args>
T* MakeLibraryStatic(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  AtLibraryUnload([](void* p) { delete static_cast<T*>(p); }, object);
  return object;
}

}  // namespace Torv
