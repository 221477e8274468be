#pragma once

#include "kdx/writer_settings.h"
#include "settings/conversion_settings.h"

namespace zorvan {

// The live ConversionSettings as the writer reads them: every call reads the record at that
// moment, and the start-position link is the settings' own.
class SettingsForWriter final : public WriterSettings {
 public:
  explicit SettingsForWriter(ConversionSettings& settings) : settings_(settings) {}

  int32_t KdxFrameWidth() const override { return settings_.KdxFrameWidth(); }
  int32_t KdxFrameHeight() const override { return settings_.KdxFrameHeight(); }
  int32_t StartX() const override { return settings_.StartX(); }
  int32_t StartY() const override { return settings_.StartY(); }
  bool UseColourOffsets() const override { return settings_.UseColourOffsets(); }
  int32_t OffsetRed() const override { return settings_.OffsetRed(); }
  int32_t OffsetGreen() const override { return settings_.OffsetGreen(); }
  int32_t OffsetBlue() const override { return settings_.OffsetBlue(); }
  bool Dither() const override { return settings_.Dither(); }
  int32_t DitherStrength() const override { return settings_.DitherStrength(); }
  StartPositionLink LinkStartPosition(StartPositionLink pair) override {
    return settings_.LinkStartPosition(pair);
  }
  void SetStartPositionLink(StartPositionLink previous) override {
    settings_.SetStartPositionLink(previous);
  }

 private:
  ConversionSettings& settings_;
};

}  // namespace zorvan
