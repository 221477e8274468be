#include "settings/conversion_settings.h"

#include <array>
#include <cstring>

namespace zorvan {

void ConversionSettings::SetStartX(int32_t v) {
  start_x_ = Clamp(v, 1, kMaxInt);
  if (link_.IsSet()) *link_.X = start_x_;
}

void ConversionSettings::SetStartY(int32_t v) {
  start_y_ = Clamp(v, 1, kMaxInt);
  if (link_.IsSet()) *link_.Y = start_y_;
}

int32_t ConversionSettings::KdxFrameWidth() const {
  switch (frame_size_mode_) {
    case 2:
      return 0;
    case 3:
      return custom_width_;
    default:  // 0, 1 and -1 (no size chosen)
      return 128;
  }
}

int32_t ConversionSettings::KdxFrameHeight() const {
  switch (frame_size_mode_) {
    case 0:
      return 64;
    case 3:
      return custom_height_;
    default:  // 1, 2 and -1: the source's height
      return 0;
  }
}

StartPositionLink ConversionSettings::LinkStartPosition(StartPositionLink pair) {
  StartPositionLink previous = link_;
  link_ = pair;
  return previous;
}

namespace {

#define ZORVAN_INT_FIELD(Name, lo, hi)                                                          \
  SettingField {                                                                                \
#Name, false, lo, hi,                                                                       \
        [](const ConversionSettings& s) { return s.Name(); }, [](ConversionSettings & s,        \
                                                                 int32_t v) { s.Set##Name(v); } \
  }
#define ZORVAN_BOOL_FIELD(Name)                                                         \
  SettingField {                                                                        \
#Name, true, 0, 1,                                                                  \
        [](const ConversionSettings&                                                    \
               s) { return int32_t{s.Name()}; }, [](ConversionSettings & s,             \
                                                    int32_t v) { s.Set##Name(v != 0); } \
  }

constexpr int32_t kMax = ConversionSettings::kMaxInt;

const std::array kFields = {
    ZORVAN_INT_FIELD(FrameSizeMode, 0, 3),
    ZORVAN_INT_FIELD(CustomWidth, 1, 65535),
    ZORVAN_INT_FIELD(CustomHeight, 1, 65535),
    ZORVAN_INT_FIELD(StartX, 1, kMax),
    ZORVAN_INT_FIELD(StartY, 1, kMax),
    ZORVAN_BOOL_FIELD(WriteFrames),
    ZORVAN_BOOL_FIELD(DuplicateFrames),
    ZORVAN_INT_FIELD(ImgWidth, 1, kMax),
    ZORVAN_INT_FIELD(ImgHeight, 1, kMax),
    ZORVAN_BOOL_FIELD(ScanImgAlways),
    ZORVAN_BOOL_FIELD(SaveBmp),
    ZORVAN_INT_FIELD(BmpPeriod, 1, 9999),
    ZORVAN_INT_FIELD(OffsetRed, -255, 255),
    ZORVAN_INT_FIELD(OffsetGreen, -255, 255),
    ZORVAN_INT_FIELD(OffsetBlue, -255, 255),
    ZORVAN_BOOL_FIELD(UseColourOffsets),
    ZORVAN_BOOL_FIELD(PreviewInWindow),
    ZORVAN_BOOL_FIELD(ShowFrameBox),
    ZORVAN_BOOL_FIELD(StayOnTop),
    ZORVAN_BOOL_FIELD(AcceptUnfinished),
};

#undef ZORVAN_INT_FIELD
#undef ZORVAN_BOOL_FIELD

}  // namespace

std::span<const SettingField> SettingFields() {
  return kFields;
}

const SettingField* FindSettingField(const char* name) {
  for (const auto& f : kFields)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace zorvan
