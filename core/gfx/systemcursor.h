#pragma once
// The cursor image carried by the program, registered as "__systemcursor__.png".

// The PNG bytes and their count.
const unsigned char* SystemCursorPng(unsigned* size);

constexpr const char* kSystemCursorName = "__systemcursor__.png";
