#pragma once
// The native window functions of the main window script: windows, labels, hot keys, focus,
// modal windows, messages and the message wait, strings, the clipboard and movies. "The top"
// is the window manager's top modal window; a window "in the top" is found there by name at
// any depth; "the current window" is the back of the script's creation stack.
#include "core/base/str.h"
#include "lua/lua.h"

class TModalWindow;
class TWindow;
class TWindowManager;
class TWindowScript;

class TWindowFunctions {
 public:
  explicit TWindowFunctions(TWindowScript* script) : mScript(script) {}
  TWindowFunctions(const TWindowFunctions&) = delete;
  TWindowFunctions& operator=(const TWindowFunctions&) = delete;

  // Sets the globals in the script's state.
  void Bind();

  // The text of a text window, or of a button's "label" text; the error texts otherwise.
  str GetLabel(str name);
  void SetLabel(str name, str text);
  void RegisterHotkey(str key, str button);
  void SetBitmap(str name, str image, double scale);
  void SetPosition(str name, int x, int y);
  bool IsEnabled(str name);
  void DoSelectLayer(int layer);
  bool EnableWindow(str name, bool enable);
  bool GetButtonToggleState(str name);
  void SetButtonToggleState(str name, bool state);
  void RealSetFocus(str name);
  bool StringToClipboard(str text);
  void UpdateWindow();
  str PushModal(str name);
  void ClearModalChildren();
  int GetWindowDepth();
  void DoPopModal(str name);
  str GetString(str id, str a1, str a2, str a3, str a4, str a5);
  // No movie player on this platform: a movie never starts.
  bool StartMovie(str file, bool translate, bool allowInput);
  bool IsMoviePlaying();
  void StopMovie();
  bool ImageLoaded(str name);
  void DestroyWindow(str name);
  void DoFitToChildren();

  TWindowScript* GetScript() const { return mScript; }

 private:
  TModalWindow* Top() const;
  TWindow* FindInTop(const str& name) const;
  TWindow* Current() const;

  TWindowScript* mScript;
};

// The label with the first occurrence of the key text's last character (any case) wrapped in
// "<u>" and "</u>"; unchanged for an empty key or a character the label lacks.
str TagHotKey(const str& key, const str& label);
// Removes the first "&"; the key is "@" and the character after it when that byte is 0x01 to
// 0xBF, else "". Without "&" the label is unchanged and the key "".
void StripKeyFromLabel(const str& label, str* stripped, str* key);
