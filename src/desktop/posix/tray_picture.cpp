/*
 * Makes the tray picture with cairo, either by drawing the bars or by scaling a PNG, and writes
 * pictures out as PNG. Both sources paint on a square ARGB32 surface and end in rgba_of, which
 * turns cairo's premultiplied words into plain RGBA bytes; surface_of goes the other way for
 * write_png. Surfaces and contexts are held in unique_ptrs, so early returns release them.
 */
#include "desktop/tray_image.hpp"

#include <memory>

#include <cairo.h>

namespace qelvo::desktop {

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

Surface new_surface() {
  return {cairo_image_surface_create(CAIRO_FORMAT_ARGB32, TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE), &cairo_surface_destroy};
}

void set_rgb(cairo_t* context, int red, int green, int blue) {
  cairo_set_source_rgba(context, red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

// Cairo keeps premultiplied native-endian ARGB words; the picture is plain RGBA bytes.
RgbaImage rgba_of(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  RgbaImage image{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  auto const* data = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so each row is found by the stride and not by width * 4.
  auto const stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto const* row = reinterpret_cast<std::uint32_t const*>(data + y * stride);
    for (int x = 0; x < image.width; ++x) {
      auto const word = row[x];
      auto const alpha = word >> 24;
      // Undoes the premultiplication, with alpha / 2 added to round to nearest: a stored 64 under
      // alpha 128 gives (64 * 255 + 64) / 128 = 128. A fully transparent pixel has no colour left
      // to recover and would divide by zero, so it becomes 0.
      auto const straight = [&](int shift) -> std::uint8_t {
        auto const value = (word >> shift) & 0xFF;
        return alpha == 0 ? 0 : static_cast<std::uint8_t>((value * 255 + alpha / 2) / alpha);
      };
      image.pixels.insert(image.pixels.end(), {straight(16), straight(8), straight(0), static_cast<std::uint8_t>(alpha)});
    }
  }
  return image;
}

// Expects pixels to hold width * height * 4 bytes, as at() reads them unchecked.
Surface surface_of(RgbaImage const& image) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height), &cairo_surface_destroy);
  cairo_surface_flush(surface.get());
  auto* data = cairo_image_surface_get_data(surface.get());
  auto const stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < image.width; ++x) {
      auto const pixel = image.at(x, y);
      auto const alpha = pixel[3];
      // The reverse of rgba_of, rounded: a channel of 128 under alpha 128 is stored as (128 * 128
      // + 127) / 255 = 64.
      auto const premultiplied = [&](int channel) { return static_cast<std::uint32_t>((pixel[channel] * alpha + 127) / 255); };
      row[x] = (static_cast<std::uint32_t>(alpha) << 24) | (premultiplied(0) << 16) | (premultiplied(1) << 8) | premultiplied(2);
    }
  }
  // The words were written behind cairo's back; this makes it drop whatever it has cached of the
  // surface before the next use.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

bool RgbaImage::write_png(std::filesystem::path const& file) const {
  auto const surface = surface_of(*this);
  return cairo_surface_write_to_png(surface.get(), file.c_str()) == CAIRO_STATUS_SUCCESS;
}

RgbaImage drawn_tray_image() {
  auto const surface = new_surface();
  Context context(cairo_create(surface.get()), &cairo_destroy);
  auto* cr = context.get();
  set_rgb(cr, 9, 17, 22);
  cairo_paint(cr);

  // Hard edges, and pixel centres on the whole coordinates: a bar covers every pixel its outline
  // touches, corners included, as a pixel-art polygon does.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, 0.5, 0.5);
  cairo_set_line_width(cr, 1.0);
  set_rgb(cr, 105, 190, 181);
  constexpr int HEIGHTS[] = {26, 42, 54};
  for (int i = 0; i < 3; ++i) {
    // The bars stand on y = 54 and start at x = 10, 25 and 40, with tops at 28, 12 and 0. Each
    // leans 6 pixels to the right, and the last one ends at x = 54, inside the 64 pixels.
    auto const x = 10 + 15 * i;
    auto const top = 54 - HEIGHTS[i];
    cairo_move_to(cr, x, 54);
    cairo_line_to(cr, x + 8, 54);
    cairo_line_to(cr, x + 14, top);
    cairo_line_to(cr, x + 6, top);
    cairo_close_path(cr);
    // The path must survive the fill, because the stroke after it adds the outline pixels;
    // cairo_stroke then clears it for the next bar.
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
  }
  return rgba_of(surface.get());
}

std::optional<RgbaImage> scaled_icon(std::filesystem::path const& png_file) {
  Surface source(cairo_image_surface_create_from_png(png_file.c_str()), &cairo_surface_destroy);
  // Cairo returns an error surface rather than null, so a missing or broken file shows only in the
  // status.
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  auto const width = cairo_image_surface_get_width(source.get());
  auto const height = cairo_image_surface_get_height(source.get());
  if (width <= 0 || height <= 0) return std::nullopt;
  auto const target = new_surface();
  Context context(cairo_create(target.get()), &cairo_destroy);
  // Each axis has its own factor, so a picture that is not square is stretched to fill: 256 x 128
  // is scaled by 0.25 and 0.5. The scale has to be set before the source, which is fixed to the
  // coordinates in force when it is set.
  cairo_scale(context.get(), static_cast<double>(TRAY_IMAGE_SIZE) / width, static_cast<double>(TRAY_IMAGE_SIZE) / height);
  cairo_set_source_surface(context.get(), source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context.get()), CAIRO_FILTER_BEST);
  // Repeats the edge pixels outward, so that the filter does not mix transparency into the icon's
  // border.
  cairo_pattern_set_extend(cairo_get_source(context.get()), CAIRO_EXTEND_PAD);
  // Copies colour and alpha as they are, instead of blending them over the target.
  cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(context.get());
  return rgba_of(target.get());
}

}  // namespace qelvo::desktop
