#pragma once
// What other windows need of a window that shows a text (the static text window): its text,
// read and replaced. Text window classes implement it beside TWindow.
#include "core/base/str.h"

class TTextHolder {
 public:
  virtual ~TTextHolder() = default;
  virtual void SetText(const str& text) = 0;
  virtual str GetText() const = 0;
};
