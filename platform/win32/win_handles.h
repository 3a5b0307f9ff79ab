#pragma once
// What the win32 layer shares: UTF-8 and UTF-16 text, and the ints that the
// platform headers use for descriptors.

#include <windows.h>

#include <string>

namespace platform::win32 {

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
// The system's message for `error` (GetLastError), without the line end.
std::string ErrorText(DWORD error);

// Kernel handles are 32-bit values even in a 64-bit process (the system
// keeps them so for 32-bit and 64-bit processes to share them), so the
// platform headers' int descriptors carry them unchanged.
inline int HandleToInt(HANDLE handle) { return static_cast<int>(reinterpret_cast<INT_PTR>(handle)); }
inline HANDLE IntToHandle(int value) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)); }

}  // namespace platform::win32
