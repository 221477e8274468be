#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "common/start_position_link.h"

namespace zorvan {

// The one live record of conversion options. Every setter holds its value within the field's
// range, so whatever reaches it (the dialog, the settings file, the command line) stays valid.
// Readers consult it at the moment they need a value and keep no copy, which is what lets an edit
// reach a running conversion.
class ConversionSettings {
 public:
  static constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

  int32_t FrameSizeMode() const { return frame_size_mode_; }
  int32_t CustomWidth() const { return custom_width_; }
  int32_t CustomHeight() const { return custom_height_; }
  int32_t StartX() const { return start_x_; }
  int32_t StartY() const { return start_y_; }
  bool WriteFrames() const { return write_frames_; }
  bool DuplicateFrames() const { return duplicate_frames_; }
  int32_t ImgWidth() const { return img_width_; }
  int32_t ImgHeight() const { return img_height_; }
  bool ScanImgAlways() const { return scan_img_always_; }
  bool SaveBmp() const { return save_bmp_; }
  int32_t BmpPeriod() const { return bmp_period_; }
  int32_t OffsetRed() const { return offset_red_; }
  int32_t OffsetGreen() const { return offset_green_; }
  int32_t OffsetBlue() const { return offset_blue_; }
  bool UseColourOffsets() const { return use_colour_offsets_; }
  bool Dither() const { return dither_; }
  int32_t DitherStrength() const { return dither_strength_; }
  int32_t TransparentColour() const { return transparent_colour_; }
  int32_t AlphaThreshold() const { return alpha_threshold_; }
  // A picture is cut as a sprite sheet into cells of this size when both are above 0.
  int32_t SheetCellWidth() const { return sheet_cell_width_; }
  int32_t SheetCellHeight() const { return sheet_cell_height_; }
  int32_t SheetFrames() const { return sheet_frames_; }
  int32_t SheetMargin() const { return sheet_margin_; }
  int32_t SheetSpacing() const { return sheet_spacing_; }
  bool PreviewInWindow() const { return preview_in_window_; }
  bool ShowFrameBox() const { return show_frame_box_; }
  bool StayOnTop() const { return stay_on_top_; }
  bool AcceptUnfinished() const { return accept_unfinished_; }
  // The folder that libraries (and IMG's BMP pictures) are written into; empty, as it is unless
  // the user picks one: beside each source. A text, so it is kept apart from SettingFields.
  const std::string& OutputFolder() const { return output_folder_; }
  bool ReadAsPlayed() const { return read_as_played_; }
  int32_t MaxPictureMegabytes() const { return max_picture_megabytes_; }
  // An Aseprite file makes one library per tag instead of one of all its frames.
  bool SplitTags() const { return split_tags_; }

  // -1 (no size chosen) is reachable only from a stored value; the dialog offers 0-3.
  void SetFrameSizeMode(int32_t v) { frame_size_mode_ = Clamp(v, -1, 3); }
  void SetCustomWidth(int32_t v) { custom_width_ = Clamp(v, 1, 65535); }
  void SetCustomHeight(int32_t v) { custom_height_ = Clamp(v, 1, 65535); }
  void SetStartX(int32_t v);
  void SetStartY(int32_t v);
  void SetWriteFrames(bool v) { write_frames_ = v; }
  void SetDuplicateFrames(bool v) { duplicate_frames_ = v; }
  void SetImgWidth(int32_t v) { img_width_ = Clamp(v, 1, kMaxInt); }
  void SetImgHeight(int32_t v) { img_height_ = Clamp(v, 1, kMaxInt); }
  void SetScanImgAlways(bool v) { scan_img_always_ = v; }
  void SetSaveBmp(bool v) { save_bmp_ = v; }
  void SetBmpPeriod(int32_t v) { bmp_period_ = Clamp(v, 1, 9999); }
  void SetOffsetRed(int32_t v) { offset_red_ = Clamp(v, -255, 255); }
  void SetOffsetGreen(int32_t v) { offset_green_ = Clamp(v, -255, 255); }
  void SetOffsetBlue(int32_t v) { offset_blue_ = Clamp(v, -255, 255); }
  void SetUseColourOffsets(bool v) { use_colour_offsets_ = v; }
  void SetDither(bool v) { dither_ = v; }
  void SetDitherStrength(int32_t v) { dither_strength_ = Clamp(v, 1, 100); }
  void SetTransparentColour(int32_t v) { transparent_colour_ = Clamp(v, 0, 63); }
  void SetAlphaThreshold(int32_t v) { alpha_threshold_ = Clamp(v, 1, 255); }
  void SetSheetCellWidth(int32_t v) { sheet_cell_width_ = Clamp(v, 0, 65535); }
  void SetSheetCellHeight(int32_t v) { sheet_cell_height_ = Clamp(v, 0, 65535); }
  void SetSheetFrames(int32_t v) { sheet_frames_ = Clamp(v, 0, kMaxInt); }
  void SetSheetMargin(int32_t v) { sheet_margin_ = Clamp(v, 0, 65535); }
  void SetSheetSpacing(int32_t v) { sheet_spacing_ = Clamp(v, 0, 65535); }
  void SetPreviewInWindow(bool v) { preview_in_window_ = v; }
  void SetShowFrameBox(bool v) { show_frame_box_ = v; }
  void SetStayOnTop(bool v) { stay_on_top_ = v; }
  void SetAcceptUnfinished(bool v) { accept_unfinished_ = v; }
  void SetOutputFolder(std::string folder) { output_folder_ = std::move(folder); }
  void SetReadAsPlayed(bool v) { read_as_played_ = v; }
  void SetMaxPictureMegabytes(int32_t v) { max_picture_megabytes_ = Clamp(v, 1, 1048576); }
  void SetSplitTags(bool v) { split_tags_ = v; }

  // The KDX frame size the settings ask for; 0 means "the source frame's own".
  int32_t KdxFrameWidth() const;
  int32_t KdxFrameHeight() const;

  // Links the running writer's start position and returns the link that was in force before.
  // Nested writers keep the returned link and give it back through SetStartPositionLink when they
  // end, so the links form a stack.
  StartPositionLink LinkStartPosition(StartPositionLink pair);
  void SetStartPositionLink(StartPositionLink previous) { link_ = previous; }
  StartPositionLink CurrentStartPositionLink() const { return link_; }

  static int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
  }

 private:
  int32_t frame_size_mode_ = 2;
  int32_t custom_width_ = 64;
  int32_t custom_height_ = 40;
  int32_t start_x_ = 1;
  int32_t start_y_ = 1;
  bool write_frames_ = true;
  bool duplicate_frames_ = false;
  int32_t img_width_ = 64;
  int32_t img_height_ = 40;
  bool scan_img_always_ = false;
  bool save_bmp_ = false;
  int32_t bmp_period_ = 1;
  int32_t offset_red_ = 1;
  int32_t offset_green_ = 1;
  int32_t offset_blue_ = 1;
  bool use_colour_offsets_ = true;
  bool dither_ = false;
  int32_t dither_strength_ = 100;
  int32_t transparent_colour_ = 0;
  int32_t alpha_threshold_ = 128;
  int32_t sheet_cell_width_ = 0;
  int32_t sheet_cell_height_ = 0;
  int32_t sheet_frames_ = 0;
  int32_t sheet_margin_ = 0;
  int32_t sheet_spacing_ = 0;
  bool preview_in_window_ = true;
  bool show_frame_box_ = false;
  bool stay_on_top_ = false;
  bool accept_unfinished_ = false;
  std::string output_folder_;
  bool read_as_played_ = false;
  int32_t max_picture_megabytes_ = 512;
  bool split_tags_ = false;
  StartPositionLink link_;
};

// One description per field, so the command line, the settings file and the dialog name, range
// and set a field the same way. For booleans min/max are 0/1.
struct SettingField {
  const char* name;  // the field's name, e.g. "FrameSizeMode"
  bool is_bool;
  int32_t min;
  int32_t max;
  int32_t (*get)(const ConversionSettings&);
  void (*set)(ConversionSettings&, int32_t);
  const char* summary;  // what it does, in a line, for the command line's help and manual page
  const char* option;   // the command line's name for it where it is not made from the name
};

std::span<const SettingField> SettingFields();
const SettingField* FindSettingField(const char* name);

}  // namespace zorvan
