/*
 * Implements the parts of the settings record that do more than store a clamped value, and the
 * table through which fields can be read and set by name. Start position setters keep the value
 * and also write it through the link currently in force, so a linked writer receives a change at
 * once. The frame size getters turn the size mode into a width and a height. The table pairs each
 * listed field's name and range with a getter and setter that call the class's own methods, so a
 * write through the table is clamped like a direct one.
 */
#include "settings/conversion_settings.h"

#include "common/translation.h"

#include <array>
#include <cstring>

namespace zorvan {

// Clamps before storing and then forwards the stored value, so a linked target gets the same
// number that StartX() returns: SetStartX(0) stores 1 and writes 1 through the link. Without a
// link only the field changes.
void ConversionSettings::SetStartX(int32_t v) {
  start_x_ = Clamp(v, 1, kMaxInt);
  if (link_.IsSet()) *link_.X = start_x_;
}

// The row counterpart of SetStartX. Each setter writes just its own half of the pair, so a change
// of both coordinates reaches the linked target in two steps.
void ConversionSettings::SetStartY(int32_t v) {
  start_y_ = Clamp(v, 1, kMaxInt);
  if (link_.IsSet()) *link_.Y = start_y_;
}

// The result 0 is a marker, not a width: callers must replace it with the source frame's width
// before using it as a size. Custom widths start at 1, so they can't be mistaken for the marker.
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

// Width and height are decided separately, so a size can be half fixed: mode 1 gives 128 x 0,
// meaning 128 wide with the source's height, while mode 0 gives 128 x 64. Mode -1 ends in the
// default branch of both methods and so behaves like mode 1.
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

// Swaps the link without writing the current start_x_ and start_y_ through the new one; its
// targets change only at the next SetStartX or SetStartY. Links have to be given back in reverse
// order of linking: if A links and then B, B restores A's link first, and A then restores the one
// before it.
StartPositionLink ConversionSettings::LinkStartPosition(StartPositionLink pair) {
  StartPositionLink previous = link_;
  link_ = pair;
  return previous;
}

namespace {

// Builds one table entry from a field name. Name becomes the text of the entry and also selects
// the methods Name() and SetName(), so it must match the class exactly. The lambdas capture
// nothing, which is what lets them convert to the plain function pointers in SettingField.
#define ZORVAN_INT_OPTION(Name, option, lo, hi, summary)                                   \
  SettingField {                                                                           \
#Name, false, lo, hi,                                                                  \
        [](const ConversionSettings&                                                       \
               s) { return s.Name(); }, [](ConversionSettings & s,                         \
                                           int32_t v) { s.Set##Name(v); }, summary, option \
  }
// A null option means that the command line's name is made from the field's name.
#define ZORVAN_INT_FIELD(Name, lo, hi, summary) ZORVAN_INT_OPTION(Name, nullptr, lo, hi, summary)
// Carries a bool through the int32_t interface shared by all entries: the getter yields 0 or 1,
// and the setter takes any nonzero value as true, so 5 is read back as 1.
#define ZORVAN_BOOL_OPTION(Name, option, summary)                                                 \
  SettingField {                                                                                  \
#Name, true, 0, 1,                                                                            \
        [](const ConversionSettings&                                                              \
               s) { return int32_t{s.Name()}; }, [](ConversionSettings & s,                       \
                                                    int32_t v) { s.Set##Name(v != 0); }, summary, \
                                                                                      option      \
  }
#define ZORVAN_BOOL_FIELD(Name, summary) ZORVAN_BOOL_OPTION(Name, nullptr, summary)

// The same bound the setters clamp to, so the table and the class agree on the upper limit of
// open-ended fields.
constexpr int32_t kMax = ConversionSettings::kMaxInt;

// The ranges here describe the fields, while the clamping is done by the setters, so a changed
// limit has to be changed in both places. FrameSizeMode differs on purpose of its range: the table
// offers 0 to 3, but its setter also accepts -1. The array takes its length from the list, so a
// new field needs only its entry.
const std::array kFields = {
    ZORVAN_INT_FIELD(FrameSizeMode, 0, 3,
                     ZORVAN_TEXT_EN("size of the frames in the library: 0 = 128 x 64, 1 = 128 wide "
                                    "with the source's height, 2 "
                                    "= the source frame's size, 3 = custom width x custom height")),
    ZORVAN_INT_FIELD(CustomWidth, 1, 65535, ZORVAN_TEXT_EN("frame width for frame size mode 3")),
    ZORVAN_INT_FIELD(CustomHeight, 1, 65535, ZORVAN_TEXT_EN("frame height for frame size mode 3")),
    ZORVAN_INT_FIELD(
        StartX, 1, kMax,
        ZORVAN_TEXT_EN(
            "column of the source frame, counted from 1, where the cut-out window begins")),
    ZORVAN_INT_FIELD(
        StartY, 1, kMax,
        ZORVAN_TEXT_EN("row of the source frame, counted from 1, where the cut-out window begins")),
    ZORVAN_BOOL_FIELD(
        WriteFrames,
        ZORVAN_TEXT_EN(
            "store the converted frames; when off they are converted and shown, none is stored")),
    ZORVAN_BOOL_FIELD(
        DuplicateFrames,
        ZORVAN_TEXT_EN("give every frame its own data, also one that repeats the frame before")),
    ZORVAN_INT_FIELD(ImgWidth, 1, kMax,
                     ZORVAN_TEXT_EN("frame width of IMG animations and BMP sequences")),
    ZORVAN_INT_FIELD(ImgHeight, 1, kMax,
                     ZORVAN_TEXT_EN("frame height of IMG animations and BMP sequences")),
    ZORVAN_BOOL_FIELD(
        ScanImgAlways,
        ZORVAN_TEXT_EN(
            "count an IMG file's frames by walking its frame records instead of trusting "
            "its text trailer")),
    ZORVAN_BOOL_FIELD(
        SaveBmp, ZORVAN_TEXT_EN("also write the frames of an IMG animation as numbered BMP files")),
    ZORVAN_INT_FIELD(BmpPeriod, 1, 9999,
                     ZORVAN_TEXT_EN("with the BMP output: write a BMP file every N output frames")),
    ZORVAN_INT_FIELD(
        OffsetRed, -255, 255,
        ZORVAN_TEXT_EN("added to the red of every source pixel before the colour reduction")),
    ZORVAN_INT_FIELD(
        OffsetGreen, -255, 255,
        ZORVAN_TEXT_EN("added to the green of every source pixel before the colour reduction")),
    ZORVAN_INT_FIELD(
        OffsetBlue, -255, 255,
        ZORVAN_TEXT_EN("added to the blue of every source pixel before the colour reduction")),
    ZORVAN_BOOL_FIELD(UseColourOffsets, ZORVAN_TEXT_EN("apply the three colour offsets")),
    ZORVAN_BOOL_FIELD(
        Dither,
        ZORVAN_TEXT_EN("dither true-colour sources in linear light (smoother gradients, larger "
                       "libraries); a still part of the source stays still")),
    ZORVAN_INT_FIELD(
        DitherStrength, 1, 100,
        ZORVAN_TEXT_EN("percent of the full dither; lower values round more towards the nearer "
                       "palette level")),
    ZORVAN_INT_FIELD(
        TransparentColour, 0, 63,
        ZORVAN_TEXT_EN("the KDX colour that transparent source pixels become (those whose alpha is "
                       "below the alpha threshold); 0 draws every pixel over black, as without a "
                       "key")),
    ZORVAN_INT_FIELD(
        AlphaThreshold, 1, 255,
        ZORVAN_TEXT_EN("source pixels whose alpha is below it take the transparent colour; the "
                       "others are drawn over black")),
    ZORVAN_INT_FIELD(
        SheetCellWidth, 0, 65535,
        ZORVAN_TEXT_EN(
            "cut pictures as sprite sheets into cells this wide (with the cell height; 0: "
            "a picture is one frame)")),
    ZORVAN_INT_FIELD(SheetCellHeight, 0, 65535,
                     ZORVAN_TEXT_EN("the height of a sprite sheet's cells")),
    ZORVAN_INT_FIELD(
        SheetFrames, 0, kMax,
        ZORVAN_TEXT_EN("take the first N cells of a sprite sheet (0: every cell up to the last "
                       "that is not wholly transparent)")),
    ZORVAN_INT_FIELD(SheetMargin, 0, 65535,
                     ZORVAN_TEXT_EN("pixels around a sprite sheet's grid of cells")),
    ZORVAN_INT_FIELD(SheetSpacing, 0, 65535,
                     ZORVAN_TEXT_EN("pixels between a sprite sheet's cells")),
    ZORVAN_BOOL_FIELD(
        PreviewInWindow,
        ZORVAN_TEXT_EN(
            "draw each frame in the preview while converting; the library is the same either way")),
    ZORVAN_BOOL_FIELD(ShowFrameBox,
                      ZORVAN_TEXT_EN("draw the outline of the cut-out window on the preview")),
    ZORVAN_BOOL_FIELD(StayOnTop,
                      ZORVAN_TEXT_EN("keep the settings dialog above the other windows")),
    ZORVAN_BOOL_FIELD(
        AcceptUnfinished,
        ZORVAN_TEXT_EN("convert FLIC files whose header does not mark them finished")),
    ZORVAN_BOOL_OPTION(
        ReadAsPlayed, "as-played",
        ZORVAN_TEXT_EN("read FLIC files as players show them (FLI colours, palette changes, "
                       "every frame in the file)")),
    ZORVAN_INT_OPTION(
        MaxPictureMegabytes, "max-picture-mb", 1, 1048576,
        ZORVAN_TEXT_EN(
            "largest decoded size, in megabytes at 4 bytes a pixel, of a picture, a "
            "frame or an animation's canvas (with what its decoder holds); a larger "
            "one is refused before it is decoded, and files converted at once share it")),
    ZORVAN_BOOL_FIELD(
        SplitTags,
        ZORVAN_TEXT_EN("an Aseprite file makes one library per tag, FILE_TAG.KDX (frames outside "
                       "every tag left out), instead of one library of all its frames")),
};

#undef ZORVAN_INT_FIELD
#undef ZORVAN_INT_OPTION
#undef ZORVAN_BOOL_FIELD
#undef ZORVAN_BOOL_OPTION

}  // namespace

// The span views the static table, so it and the pointers inside it stay valid while the program
// runs, and its order is that of the list above.
std::span<const SettingField> SettingFields() {
  return kFields;
}

// Compares the whole name with case, so "StartX" is found and "startx" is not. It looks only at
// name, never at option: "max-picture-mb" gives null, "MaxPictureMegabytes" gives the entry. The
// argument must be a terminated, non-null string, and callers must check the result for null.
const SettingField* FindSettingField(const char* name) {
  for (const auto& f : kFields)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace zorvan
