#pragma once
// Test helpers for particle functions: a particle with its own floats, an evaluation stack to
// push arguments on, and a failure reporter that keeps the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/particles/particlefunction.h"

namespace ptest {

class CaptureFailure : public TFailure {
 public:
  CaptureFailure() : old_(gFailure) { gFailure = this; }
  ~CaptureFailure() override { gFailure = old_; }
  void Report(const char* message, int, const char* file) override {
    messages.push_back(message);
    files.push_back(file ? file : "");
  }
  void Report(const char* message) override { messages.push_back(message); }
  std::vector<std::string> messages;
  std::vector<std::string> files;

 private:
  TFailure* old_;
};

// A particle with the given attribute widths and a stack to evaluate functions on.
struct Bench {
  explicit Bench(std::vector<uint8_t> attributeWidths = {2, 2, 1, 4, 1}) : widths(attributeWidths) {
    state.data = floats;
    state.widths = widths.data();
    state.DefineSlots(0, widths.data(), static_cast<int>(widths.size()));
    state.floats = state.offsets[state.count];
    for (int i = 0; i < 64; ++i) floats[i] = static_cast<float>(i);
  }
  // Pushes a value of v.size() floats.
  void Push(std::vector<float> v) {
    ctx.base = ctx.top;
    ASSERT_TRUE(ctx.WriteOutput(v.data(), static_cast<int>(v.size())));
  }
  // Runs f on the top n values as the program loop does.
  bool Eval(TParticleFunction& f, int n) {
    if (!ctx.SetArgs(static_cast<uint8_t>(n))) return false;
    bool ok = f.Evaluate(&state, &ctx);
    if (ok) ctx.top = ctx.base;
    return ok;
  }
  // The value on top of the stack.
  std::vector<float> Top() const {
    if (ctx.top == 0) return {};
    int s = ctx.top - 1;
    const float* p = ctx.stack.data + ctx.stack.offsets[s];
    return std::vector<float>(p, p + ctx.stack.widths[s]);
  }
  void Clear() { ctx.Clear(); }

  std::vector<uint8_t> widths;
  float floats[64] = {};
  TParticleState state;
  TParticleEvalContext ctx;
};

}  // namespace ptest
