#pragma once
// The desktop clipboard (text only), through SDL. Needs the video part started (a window).
#include <string>

namespace platform {

// Replaces the clipboard's content with the text; false when the clipboard refused it.
bool SetClipboardText(const std::string& text);
// True when the clipboard holds text.
bool HasClipboardText();
// The clipboard's text (UTF-8); empty when it holds none.
std::string GetClipboardText();

}  // namespace platform
