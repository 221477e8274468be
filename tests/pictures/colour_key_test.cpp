// The colour key's own composition agrees with Qt's, which the picture readers use, so that a
// reader of our own (Aseprite) and Qt's give a source the same pixels.

#include <gtest/gtest.h>

#include <QImage>

#include "readers/colour_key.h"

namespace zorvan {
namespace {

TEST(ColourKeyRule, ComposesAsQtPremultipliesAndKeysBelowTheThreshold) {
  const ColourKey key{51, 200};
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      const uint8_t rgba[4] = {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)};
      uint8_t rgb[3];
      ComposeKeyed(rgba, 1, rgb, key);
      if (a < key.threshold) {
        ASSERT_EQ(rgb[0], 255);
        ASSERT_EQ(rgb[1], 0);
        ASSERT_EQ(rgb[2], 255);
        continue;
      }
      const QRgb qt = qPremultiply(qRgba(rgba[0], rgba[1], rgba[2], a));
      ASSERT_EQ(rgb[0], qRed(qt)) << c << " " << a;
      ASSERT_EQ(rgb[1], qGreen(qt)) << c << " " << a;
      ASSERT_EQ(rgb[2], qBlue(qt)) << c << " " << a;
    }
  }
}

}  // namespace
}  // namespace zorvan
