#pragma once
// TFlashHost: plays a movie file from the asset folder over the game window through a movie
// control, filling the movie's text variables from the string table first. This build has no
// movie player: no control factory is installed, so Create fails cleanly and every caller
// takes its no-movie path. The rules that do not need a player (the "dxbroken" refusal, the
// version rule, the text variables) work against any control given through the factory.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "core/base/str.h"

class TStringTable;

// A movie control, driven by method and property names.
class TMovieControl {
 public:
  virtual ~TMovieControl() = default;
  // A method with up to two text arguments (null = not given); a text result goes to out.
  virtual bool CallMethod(const char* name, const char* first, const char* second,
                          std::string* out) = 0;
  // A method with an integer result ("FlashVersion").
  virtual bool CallMethodInt(const char* name, int* out) = 0;
  virtual bool SetProperty(const char* name, const std::string& value) = 0;
  virtual bool SetPropertyBool(const char* name, bool value) = 0;
  virtual bool GetPropertyBool(const char* name, bool* out) = 0;
};

// Makes the control for a movie of the given size; null when there is no player.
using MovieControlFactory =
    std::function<std::unique_ptr<TMovieControl>(int width, int height, bool exclusive)>;
// null = no player (the default).
void SetMovieControlFactory(MovieControlFactory factory);
// The string table the text variables come from (null = the platform's).
void SetMovieStringTableForTesting(const TStringTable* table);

class TFlashHost {
 public:
  explicit TFlashHost(const str& movieName);
  virtual ~TFlashHost();
  TFlashHost(const TFlashHost&) = delete;
  TFlashHost& operator=(const TFlashHost&) = delete;

  // Creates the control and starts the movie; false (and nothing left behind) on any failure.
  bool Create(bool loop, bool start, bool exclusive);
  bool IsPlaying();
  void Stop();
  // The control's major version (bits 16 to 23 of "FlashVersion"); 0 when unknown.
  int GetFlashVersion();
  // The version a movie needs: 4, or 6 when it starts; a larger "flashmajorversion" raises it.
  static int RequiredVersion(bool start);

 private:
  bool Play(bool loop, bool start);
  void RestoreCursorFlag();

  str movieName_;
  std::unique_ptr<TMovieControl> control_;
  bool savedCursorFlag_ = true;
  bool exclusive_ = false;
  int movieWidth_ = 0, movieHeight_ = 0;
};
