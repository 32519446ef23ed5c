#pragma once
// The interface object of the optional position-writer plug-in ("Ravlet.so" in the program's
// folder): its entry "CreateRavlet" returns one object per edit, which the game drives with
// these four operations, in this slot order. Plain C++ without the engine, so that a plug-in
// needs nothing else to build.
#include <cstdint>

class GRavletObject {
 public:
  // Destroys the object.
  virtual void Release() = 0;
  virtual int32_t WriteObject(const char* name, int32_t x, int32_t y) = 0;
  // Non-zero on success.
  virtual int32_t Open(const char* file, const char* table, const char* keyPath) = 0;
  virtual int32_t Finish(const char* file) = 0;

 protected:
  ~GRavletObject() = default;
};

extern "C" {
using GCreateRavlet = GRavletObject* (*)();
}
