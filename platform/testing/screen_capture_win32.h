// What a window shows on the screen, for the Win32 test programs (the layout tests and the
// end-to-end driver; header only, as the driver links nothing of the project):
//
//   const platform::testing::ScreenPixels shot = platform::testing::CaptureScreen(area);
//   shot.Pixel(x, y)              // blue, green, red, unused
//   platform::testing::WriteBmp(shot, "C:\\shots\\step0.bmp");
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform::testing {

// A rectangle of the screen, top row first, four bytes a pixel: blue, green, red, unused.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bytes;  // empty when the screen could not be copied

  const unsigned char* Pixel(int x, int y) const {
    return bytes.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                              4;
  }
};

// The pixels of `area` of the screen, layered windows included.
inline ScreenPixels CaptureScreen(const RECT& area) {
  ScreenPixels shot;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return shot;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, dib);
  const BOOL copied =
      ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
  ::GdiFlush();
  if (copied && bits != nullptr) {
    const auto* first = static_cast<const unsigned char*>(bits);
    shot.width = width;
    shot.height = height;
    shot.bytes.assign(first, first + static_cast<std::size_t>(width) * height * 4);
  }
  ::SelectObject(memory, old);
  ::DeleteObject(dib);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return shot;
}

// Writes `shot` to `path` as a 24-bit BMP file, bottom row first as BMP files usually are.
// False when there is nothing to write or the file cannot be written.
inline bool WriteBmp(const ScreenPixels& shot, const std::string& path) {
  if (shot.bytes.empty()) return false;
  const std::size_t stride = (static_cast<std::size_t>(shot.width) * 3 + 3) & ~std::size_t{3};
  std::string image(stride * static_cast<std::size_t>(shot.height), '\0');
  for (int y = 0; y < shot.height; ++y) {
    char* row = image.data() + stride * static_cast<std::size_t>(shot.height - 1 - y);
    for (int x = 0; x < shot.width; ++x) {
      const unsigned char* pixel = shot.Pixel(x, y);
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<char>(pixel[c]);
    }
  }
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = shot.width;
  info.biHeight = shot.height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(image.size());
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + info.biSizeImage;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD n1 = 0, n2 = 0, n3 = 0;
  const bool written = ::WriteFile(file, &header, sizeof(header), &n1, nullptr) &&
                       ::WriteFile(file, &info, sizeof(info), &n2, nullptr) &&
                       ::WriteFile(file, image.data(), info.biSizeImage, &n3, nullptr) &&
                       n3 == info.biSizeImage;
  return ::CloseHandle(file) && written;
}

}  // namespace platform::testing
