/*
 * Supplies the pictures for the tray, either drawn in code as three slanted bars or decoded from a
 * PNG file and scaled, and writes such a picture back as a PNG. All of them use rows from the top
 * down with four bytes a pixel in RGBA order. Drawing needs nothing but arithmetic, while reading
 * and writing go through the Windows Imaging Component, whose objects are held in Released and
 * must be gone before ComScope leaves COM.
 */
#include "desktop/tray_image.hpp"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>

namespace qelvo::desktop {

namespace {

struct Point {
  double x;
  double y;
};

// The corners of bar `index` (0 to 2), in drawing order.
std::array<Point, 4> bar_corners(int index) {
  constexpr int HEIGHTS[] = {26, 42, 54};
  double const x = 10 + 15 * index;
  double const top = 54 - HEIGHTS[index];
  return {{{x, 54}, {x + 8, 54}, {x + 14, top}, {x + 6, top}}};
}

// `t` is where p projects onto the segment, clamped so that beyond an end the distance is to that
// end. For p (14,55) and the segment (10,54) to (18,54), t is 32 / 64 = 0.5 and the distance 1.
// The ends must differ, or the division is by zero.
double distance_to_segment(Point p, Point a, Point b) {
  auto const dx = b.x - a.x;
  auto const dy = b.y - a.y;
  auto const t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A pixel is the bar's when its centre lies inside the bar or within half a pixel of its outline:
// every pixel that the outline touches, as a hard-edged fill with a one-pixel stroke draws it.
bool covers(std::array<Point, 4> const& bar, Point p) {
  bool inside = false;
  // `j` trails `i` by one corner and starts at the last, which closes the outline. Each edge
  // crossed to the right of p flips `inside`: in bar 0, the point (16,40) has one edge at about
  // 21.2 and the other at 13.2, so one flip leaves it inside. The test on y skips level edges,
  // which also keeps the divisor from being zero.
  for (std::size_t i = 0, j = bar.size() - 1; i < bar.size(); j = i++) {
    if (distance_to_segment(p, bar[j], bar[i]) <= 0.5) return true;
    if ((bar[i].y > p.y) != (bar[j].y > p.y) &&
        p.x < (bar[j].x - bar[i].x) * (p.y - bar[i].y) / (bar[j].y - bar[i].y) + bar[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

// Owns one COM reference and releases it at the end of the scope; copying is barred because two
// owners would release it twice. out() hands over the bare slot, so it is meant for an object that
// is still empty.
template <class T>
struct Released {
  T* pointer = nullptr;
  Released() = default;
  Released(Released const&) = delete;
  Released& operator=(Released const&) = delete;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
  T** out() { return &pointer; }
  T* operator->() const { return pointer; }
};

// COM for the calling thread, for as long as the object lives.
struct ComScope {
  // Success includes the case where the thread had COM already, which still needs its own
  // CoUninitialize. If the thread is in another mode the call fails, and nothing is undone later.
  bool initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ComScope() = default;
  ComScope(ComScope const&) = delete;
  ComScope& operator=(ComScope const&) = delete;
  ~ComScope() {
    if (initialised) ::CoUninitialize();
  }
};

bool make_factory(Released<IWICImagingFactory>& factory) {
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.out())));
}

}  // namespace

RgbaImage drawn_tray_image() {
  RgbaImage image{TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, {}};
  image.pixels.reserve(static_cast<std::size_t>(TRAY_IMAGE_SIZE) * TRAY_IMAGE_SIZE * 4);
  std::array<std::array<Point, 4>, 3> const bars{bar_corners(0), bar_corners(1), bar_corners(2)};
  for (int y = 0; y < TRAY_IMAGE_SIZE; ++y) {
    for (int x = 0; x < TRAY_IMAGE_SIZE; ++x) {
      auto const bar = std::any_of(bars.begin(), bars.end(), [&](auto const& corners) {
        // Whole coordinates stand for pixel centres here, so no half pixel is added.
        return covers(corners, {static_cast<double>(x), static_cast<double>(y)});
      });
      if (bar) image.pixels.insert(image.pixels.end(), {105, 190, 181, 255});
      else image.pixels.insert(image.pixels.end(), {9, 17, 22, 255});
    }
  }
  return image;
}

std::optional<RgbaImage> scaled_icon(std::filesystem::path const& png_file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(png_file, error)) return std::nullopt;
  // Declared before the COM pointers so that it is destroyed after they have been released.
  ComScope com;
  Released<IWICImagingFactory> factory;
  Released<IWICBitmapDecoder> decoder;
  Released<IWICBitmapFrameDecode> frame;
  Released<IWICBitmapScaler> scaler;
  Released<IWICFormatConverter> converter;
  // Each step uses the object made by the one before, and || stops at the first failure. The
  // picture is stretched to a square, whatever its proportions.
  if (!make_factory(factory) ||
      FAILED(factory->CreateDecoderFromFilename(png_file.wstring().c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.out())) ||
      FAILED(decoder->GetFrame(0, frame.out())) || FAILED(factory->CreateBitmapScaler(scaler.out())) ||
      FAILED(scaler->Initialize(frame.pointer, TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, WICBitmapInterpolationModeFant)) ||
      FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(scaler.pointer, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return std::nullopt;
  }
  RgbaImage image{TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, {}};
  image.pixels.resize(static_cast<std::size_t>(TRAY_IMAGE_SIZE) * TRAY_IMAGE_SIZE * 4);
  // The converter pulls from the scaler, and the scaler from the decoded frame; the row stride is
  // four bytes for each pixel across.
  if (FAILED(converter->CopyPixels(nullptr, TRAY_IMAGE_SIZE * 4, static_cast<UINT>(image.pixels.size()),
                                   image.pixels.data()))) {
    return std::nullopt;
  }
  return image;
}

bool RgbaImage::write_png(std::filesystem::path const& file) const {
  ComScope com;
  Released<IWICImagingFactory> factory;
  Released<IWICStream> stream;
  Released<IWICBitmapEncoder> encoder;
  Released<IWICBitmapFrameEncode> frame;
  if (!make_factory(factory) || FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromFilename(file.wstring().c_str(), GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.pointer, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(width, height))) {
    return false;
  }
  // Used in both directions: the encoder replaces it with the layout that it will really take.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppRGBA;
  if (FAILED(frame->SetPixelFormat(&format))) return false;
  // The encoder may only take another layout; the pixels go through a converter then.
  std::vector<std::uint8_t> data = pixels;
  if (format != GUID_WICPixelFormat32bppRGBA) {
    Released<IWICBitmap> bitmap;
    Released<IWICFormatConverter> converter;
    if (FAILED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppRGBA, width * 4,
                                               static_cast<UINT>(data.size()), data.data(), bitmap.out())) ||
        FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(bitmap.pointer, format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(frame->WriteSource(converter.pointer, nullptr))) {
      return false;
    }
  } else if (FAILED(frame->WritePixels(height, width * 4, static_cast<UINT>(data.size()), data.data()))) {
    return false;
  }
  // The frame must be committed before the encoder, which then finishes the file.
  return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

}  // namespace qelvo::desktop
