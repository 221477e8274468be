/*
 * Reads a WMF metafile from memory and replays its drawing records onto a WmfCanvas. ReadHeader
 * takes in the optional placeable header and the standard one, WmfPictureSize settles the size in
 * pixels, and PlayWmf then has WalkRecords feed each record to a Player. The Player keeps what the
 * records build on: the window that maps file units to pixels, the current style, the saved
 * states, the object table and the pen position. Records therefore have to be played in file
 * order, since each one is drawn with the state left by those before it. Sizes are settled before
 * the canvas is touched, so a refused file draws nothing.
 */
#include "readers/wmf_reader.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

#include "common/byte_reader.h"
#include "common/text.h"
#include "common/translation.h"

namespace zorvan {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
// 18 bytes are the 9 words that ReadHeader demands of the header's own size field.
constexpr size_t kHeaderSize = 18;
constexpr double kScreenDpi = 96;
// Larger sides are no drawing a preview shows; they are refused before anything is allocated.
constexpr int32_t kMaxSide = 16384;
// Keeps a file that saves over and over without restoring from growing the stack without end.
constexpr size_t kMaxSavedStates = 256;
// Segments for a full turn, 5 degrees each; shorter arcs get their share.
constexpr int kCurveSegments = 72;

// Record functions in numeric order. A function that is not listed reaches the default case of
// Player::Play and is skipped.
enum : uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColour = 0x0201,
  kSetTextColour = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kOffsetWindowOrg = 0x020F,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePen = 0x02FA,
  kCreateFont = 0x02FB,
  kCreateBrush = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
};

// An object of the table that nothing here draws with (a palette, a region): it only holds its
// place, so that the objects after it get the indices the file expects.
struct Placeholder {};
using WmfObject = std::variant<Placeholder, WmfPen, WmfBrush, WmfFont>;

// The 16-bit words after a record's function, read as the file gives them; a word past the
// record reads as 0, so a record cut short draws what it holds and never reads beyond itself.
class Params {
 public:
  explicit Params(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Words() const { return bytes_.size() / 2; }
  int16_t S(size_t i) const { return static_cast<int16_t>(U(i)); }
  // Words rounds down, so both bytes of a word are inside the record; an odd last byte is
  // reachable only through From.
  uint16_t U(size_t i) const { return i < Words() ? GetU16(&bytes_[2 * i]) : 0; }
  WmfColour Colour(size_t i) const {
    return {static_cast<uint8_t>(U(i) & 0xFF), static_cast<uint8_t>(U(i) >> 8),
            static_cast<uint8_t>(U(i + 1) & 0xFF)};
  }
  // The bytes from word i on.
  std::span<const uint8_t> From(size_t i) const {
    return 2 * i < bytes_.size() ? bytes_.subspan(2 * i) : std::span<const uint8_t>{};
  }

 private:
  std::span<const uint8_t> bytes_;
};

// The text of a font's character set: Cyrillic fonts are common in the drawings this program
// meets, everything else is taken as Western. A text ends at its first zero byte.
std::string FontText(std::span<const uint8_t> bytes, uint8_t charset) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return ToUtf8(bytes.first(static_cast<size_t>(end - bytes.begin())),
                charset == 204 ? CodePage::Windows1251 : CodePage::Windows1252);
}

// The frame fields mean something only when placeable_size is set; they are in the file's units,
// placeable_size in pixels.
struct Header {
  size_t records_start = 0;
  uint16_t objects = 0;
  std::optional<WmfSize> placeable_size;
  int32_t frame_left = 0, frame_top = 0, frame_width = 0, frame_height = 0;
};

Result<Header> ReadHeader(std::span<const uint8_t> file) {
  Header h;
  size_t at = 0;
  if (file.size() >= 4 && GetU32(file.data()) == kPlaceableKey) {
    if (file.size() < kPlaceableSize)
      return Result<Header>::Error(Tr("метафайл обрывается в заголовке"));
    const auto s16 = [&](size_t i) { return static_cast<int16_t>(GetU16(&file[i])); };
    // The subtraction is done in 32 bits, because two 16-bit sides can lie up to 65535 apart.
    // Sides given in reverse order are put right by min and abs.
    const int32_t left = s16(6), top = s16(8), right = s16(10), bottom = s16(12);
    const uint16_t inch = GetU16(&file[14]);
    if (inch == 0) return Result<Header>::Error(Tr("в заголовке метафайла 0 единиц на дюйм"));
    h.frame_left = std::min(left, right);
    h.frame_top = std::min(top, bottom);
    h.frame_width = std::abs(right - left);
    h.frame_height = std::abs(bottom - top);
    // Units become pixels by way of inches: a frame 2880 units wide at 1440 units an inch is 2
    // inches, so 192 pixels.
    h.placeable_size =
        WmfSize{static_cast<int32_t>(std::lround(h.frame_width * kScreenDpi / inch)),
                static_cast<int32_t>(std::lround(h.frame_height * kScreenDpi / inch))};
    // The standard header follows the placeable one, so every offset below counts from at.
    at = kPlaceableSize;
  }
  if (file.size() < at + kHeaderSize) return Result<Header>::Error(Tr("это не метафайл WMF"));
  const uint16_t type = GetU16(&file[at]);
  const uint16_t header_words = GetU16(&file[at + 2]);
  if ((type != 1 && type != 2) || header_words != 9) {
    return Result<Header>::Error(Tr("это не метафайл WMF"));
  }
  h.objects = GetU16(&file[at + 10]);
  h.records_start = at + kHeaderSize;
  return Result<Header>::Ok(h);
}

// Walks the records; visit gets each one's function and parameters until the end record or the
// end of the file (a record that claims more than the file holds ends the walk).
template <typename Visit>
void WalkRecords(std::span<const uint8_t> file, size_t at, Visit&& visit) {
  // A record is its size in words (4 bytes), its function (2 bytes) and its parameters. A size of
  // 5 is 10 bytes, which leaves 4 bytes or 2 parameter words. The doubling is done in 64 bits so
  // that a huge size cannot wrap round to a small one.
  while (at + 6 <= file.size()) {
    const uint64_t bytes = uint64_t{GetU32(&file[at])} * 2;
    const uint16_t function = GetU16(&file[at + 4]);
    // The smallest record is the 6 bytes of size and function. Refusing less keeps the parameter
    // length from going below 0 and makes sure that at moves on, so the walk ends.
    if (function == kEof || bytes < 6 || bytes > file.size() - at) return;
    if (!visit(function, Params(file.subspan(at + 6, static_cast<size_t>(bytes) - 6)))) return;
    at += static_cast<size_t>(bytes);
  }
}

class Player {
 public:
  Player(const Header& header, WmfSize size, WmfCanvas& canvas)
      : canvas_(canvas), size_(size), objects_(header.objects) {
    // A placeable file starts with its frame as the window, so it fills the picture even if no
    // record sets one. Any other file starts at one unit to the pixel, with the origin at 0. The
    // extents are kept away from 0 because Map and the scales divide by them.
    if (header.placeable_size) {
      state_.org_x = header.frame_left;
      state_.org_y = header.frame_top;
      state_.ext_x = std::max(1, header.frame_width);
      state_.ext_y = std::max(1, header.frame_height);
    } else {
      state_.ext_x = size.width;
      state_.ext_y = size.height;
    }
  }

  // Carries out one record. It returns true for every function, unknown ones included, so the walk
  // goes on to the end record. Most parameters stand in the reverse of the GDI call's order, which
  // is why y is read before x.
  bool Play(uint16_t function, const Params& p) {
    switch (function) {
      case kSaveDc:
        if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
        break;
      case kRestoreDc: {
        // -1 restores the last state saved, -2 the one before it, and so on.
        const int back = p.S(0) < 0 ? -p.S(0) : 1;
        // With three states saved, -2 takes the one at index 1 and leaves only index 0 on the
        // stack: the restored state and those saved after it are gone. Asking for more than were
        // saved changes nothing.
        if (static_cast<size_t>(back) <= saved_.size()) {
          state_ = saved_[saved_.size() - static_cast<size_t>(back)];
          saved_.resize(saved_.size() - static_cast<size_t>(back));
        }
        break;
      }
      case kSetWindowOrg:
        state_.org_x = p.S(1);
        state_.org_y = p.S(0);
        break;
      case kOffsetWindowOrg:
        state_.org_x += p.S(1);
        state_.org_y += p.S(0);
        break;
      case kSetWindowExt:
        // An extent of 0 is ignored and the old window stays, since Map would divide by it.
        // Negative extents are kept: they turn the axis round.
        if (p.S(1) != 0 && p.S(0) != 0) {
          state_.ext_x = p.S(1);
          state_.ext_y = p.S(0);
        }
        break;
      case kSetBkMode:
        state_.style.opaque_background = p.U(0) == 2;
        break;
      case kSetPolyFillMode:
        state_.style.winding_fill = p.U(0) == 2;
        break;
      case kSetBkColour:
        state_.style.background = p.Colour(0);
        break;
      case kSetTextColour:
        state_.style.text = p.Colour(0);
        break;
      case kSetTextAlign: {
        // The values are bit patterns that overlap: centre (6) contains the bit of right (2), and
        // baseline (24) contains that of bottom (8). The fuller pattern has to be tested first, or
        // centred text would come out as right-aligned.
        const uint16_t align = p.U(0);
        state_.style.align = (align & 6) == 6   ? WmfTextAlign::Centre
                             : (align & 2) != 0 ? WmfTextAlign::Right
                                                : WmfTextAlign::Left;
        state_.style.base = (align & 24) == 24 ? WmfTextBase::Baseline
                            : (align & 8) != 0 ? WmfTextBase::Bottom
                                               : WmfTextBase::Top;
        break;
      }
      case kCreatePen: {
        WmfPen pen;
        const uint16_t style = p.U(0) & 0x0F;
        pen.style = style == 1   ? WmfPenStyle::Dash
                    : style == 2 ? WmfPenStyle::Dot
                    : style == 3 ? WmfPenStyle::DashDot
                    : style == 4 ? WmfPenStyle::DashDotDot
                    : style == 5 ? WmfPenStyle::None
                                 : WmfPenStyle::Solid;
        // The width is turned into pixels by the window in force now and stays so if the window
        // changes later. With 200 pixels for an extent of 1000, a width of 10 becomes 2; thinner
        // pens are held at 1 pixel.
        pen.width = std::max(1.0, std::abs(p.S(1)) * ScaleX());
        pen.colour = p.Colour(3);
        Create(pen);
        break;
      }
      case kCreateBrush: {
        WmfBrush brush;
        const uint16_t style = p.U(0);
        brush.style = style == 1   ? WmfBrushStyle::None
                      : style == 2 ? WmfBrushStyle::Hatched
                                   : WmfBrushStyle::Solid;
        brush.colour = p.Colour(1);
        // Larger hatch numbers are held at 5, so the cast gets 0 to 5 only.
        brush.hatch = static_cast<WmfHatch>(std::min<uint16_t>(p.U(3), 5));
        Create(brush);
        break;
      }
      case kDibCreatePatternBrush:
      case kCreatePatternBrush:
        // A pattern is shown as the grey it averages to, near enough for a preview.
        Create(WmfBrush{WmfBrushStyle::Solid, {128, 128, 128}, WmfHatch::Horizontal});
        break;
      case kCreateFont: {
        WmfFont font;
        // The sign of the height is dropped and the size is fixed in pixels now, as for pens. The
        // angle comes in tenths of a degree: 900 is 90.
        font.height = std::max(1.0, std::abs(p.S(0)) * ScaleY());
        font.angle = p.S(2) / 10.0;
        font.weight = p.S(4);
        const std::span<const uint8_t> rest = p.From(5);
        // Eight one-byte fields come before the face name, of which at most 32 bytes are read. A
        // record too short for those eight leaves the font with its default face and flags.
        if (rest.size() >= 8) {
          font.italic = rest[0] != 0;
          font.underline = rest[1] != 0;
          font.strikeout = rest[2] != 0;
          font.charset = rest[3];
          font.face =
              FontText(rest.subspan(8, std::min<size_t>(rest.size() - 8, 32)), font.charset);
        }
        Create(font);
        break;
      }
      case kCreatePalette:
      case kCreateRegion:
        // Nothing draws with these, but leaving them out would shift the index of each object
        // created later, and the select records would pick the wrong ones.
        Create(Placeholder{});
        break;
      case kSelectObject:
        Select(p.U(0));
        break;
      case kDeleteObject:
        // Only the table slot is emptied. The style holds a copy of a selected object, so drawing
        // goes on with it after the delete.
        if (p.U(0) < objects_.size()) {
          objects_[p.U(0)].reset();
          first_free_ = std::min<size_t>(first_free_, p.U(0));
        }
        break;
      case kMoveTo:
        position_ = Map(p.S(1), p.S(0));
        break;
      case kLineTo: {
        // Both ends are in pixels; the line's end becomes the start of the next one.
        const WmfPoint to = Map(p.S(1), p.S(0));
        canvas_.Shape({{position_, to}}, false, state_.style);
        position_ = to;
        break;
      }
      case kPolygon:
      case kPolyline:
        // Word 0 is the number of points and the pairs start at word 1; only the polygon is
        // closed.
        canvas_.Shape({Points(p, 1, p.U(0))}, function == kPolygon, state_.style);
        break;
      case kPolyPolygon: {
        const size_t count = p.U(0);
        std::vector<std::vector<WmfPoint>> polygons;
        // The point counts of all polygons come first, then all the points. With counts 3 and 4,
        // the points start at word 3 and the second polygon at word 3 + 2 * 3 = 9. All go into one
        // Shape call, so that the fill mode can apply to them as one figure.
        size_t at = 1 + count;
        for (size_t i = 0; i < count && at < p.Words(); ++i) {
          polygons.push_back(Points(p, at, p.U(1 + i)));
          at += 2 * size_t{p.U(1 + i)};
        }
        canvas_.Shape(polygons, true, state_.style);
        break;
      }
      case kRectangle:
        canvas_.Shape({Box(p, 0)}, true, state_.style);
        break;
      case kEllipse:
        canvas_.Shape({Ellipse(p, 0)}, true, state_.style);
        break;
      case kRoundRect:
        canvas_.Shape({RoundBox(p)}, true, state_.style);
        break;
      case kArc:
      case kPie:
      case kChord:
        canvas_.Shape({Curve(p, function)}, function != kArc, state_.style);
        break;
      case kSetPixel: {
        // A copy of the style is changed, so the current pen and brush stay as they are. The
        // square is one pixel of the picture in size, whatever the window's scale.
        WmfStyle dot = state_.style;
        dot.pen = WmfPen{WmfPenStyle::None, 1, {}};
        dot.brush = WmfBrush{WmfBrushStyle::Solid, p.Colour(0), WmfHatch::Horizontal};
        const WmfPoint at = Map(p.S(3), p.S(2));
        canvas_.Shape({{at, {at.x + 1, at.y}, {at.x + 1, at.y + 1}, {at.x, at.y + 1}}}, true, dot);
        break;
      }
      case kTextOut: {
        const size_t length = p.U(0);
        // The text is padded to whole words and the position comes after it, y first. A length of
        // 5 takes words 1 to 3, so y is word 4 and x is word 5. The padding byte is cut off by
        // length.
        const size_t words = (length + 1) / 2;
        const std::span<const uint8_t> text = p.From(1);
        canvas_.Text(Map(p.S(2 + words), p.S(1 + words)),
                     FontText(text.first(std::min(length, text.size())), state_.style.font.charset),
                     state_.style);
        break;
      }
      case kExtTextOut: {
        const size_t length = p.U(2);
        // A clipping or opaquing rectangle (four words) comes before the text when its option
        // bits say so.
        const size_t text_at = (p.U(3) & 0x0006) != 0 ? 8 : 4;
        // The position and length come before the text here, unlike in kTextOut. What follows the
        // text's length bytes is not read.
        const std::span<const uint8_t> text = p.From(text_at);
        canvas_.Text(Map(p.S(1), p.S(0)),
                     FontText(text.first(std::min(length, text.size())), state_.style.font.charset),
                     state_.style);
        break;
      }
      case kStretchDib:
        // Raster operation (2 words), colour use, then the source and destination rectangles.
        DrawBitmap(p, 3, 7, p.From(11));
        break;
      // There is no colour use word in this record, so both rectangles and the bitmap start one
      // word earlier than in kStretchDib.
      case kDibStretchBlt:
        // Without a bitmap the record is a pattern fill, which a preview leaves out.
        if (p.Words() > 11) DrawBitmap(p, 2, 6, p.From(10));
        break;
      case kDibBitBlt:
        // Raster operation (2 words), the source's y and x, then height, width, y and x of the
        // destination; the source is as large as the destination.
        if (p.Words() > 9) {
          const int32_t h = p.S(4), w = p.S(5), y = p.S(6), x = p.S(7);
          canvas_.Bitmap(Map(x, y), Map(x + w, y + h), p.S(3), p.S(2), w, h, p.From(8));
        }
        break;
      default:
        break;
    }
    return true;
  }

 private:
  // What a save record keeps and a restore record brings back. The style holds the pen, brush and
  // font by value, so a restore works even if they were deleted from the table meanwhile. ext_x
  // and ext_y are never 0.
  struct State {
    WmfStyle style;
    double org_x = 0, org_y = 0, ext_x = 1, ext_y = 1;
  };

  // Pixels per unit for lengths, without sign: a turned axis must not give negative pen widths or
  // font heights.
  double ScaleX() const { return std::abs(size_.width / state_.ext_x); }
  double ScaleY() const { return std::abs(size_.height / state_.ext_y); }

  WmfPoint Map(double x, double y) const {
    // With origin 0, extent 1000 and 200 pixels, 250 maps to 50. The extent's sign counts: with
    // origin 1000 and extent -1000, 750 gives -250 * 200 / -1000 = 50 as well, and larger values
    // lie nearer the top or left.
    return {(x - state_.org_x) * size_.width / state_.ext_x,
            (y - state_.org_y) * size_.height / state_.ext_y};
  }

  void Create(const WmfObject& object) {
    // Each new object takes the lowest free index, as the files' writers counted on.
    while (first_free_ < objects_.size() && objects_[first_free_]) ++first_free_;
    // The table's size is fixed by the header; an object that finds no free slot is dropped.
    // first_free_ may now point at the slot just filled, and the loop above steps past it next
    // time.
    if (first_free_ < objects_.size()) objects_[first_free_] = object;
  }

  void Select(uint16_t index) {
    // An index past the table or an empty slot leaves the style as it was, and so does a
    // placeholder, which matches none of the types below.
    if (index >= objects_.size() || !objects_[index]) return;
    const WmfObject& object = *objects_[index];
    if (const auto* pen = std::get_if<WmfPen>(&object)) state_.style.pen = *pen;
    if (const auto* brush = std::get_if<WmfBrush>(&object)) state_.style.brush = *brush;
    if (const auto* font = std::get_if<WmfFont>(&object)) state_.style.font = *font;
  }

  // count points (x, y word pairs) from word at, as far as the record holds them.
  std::vector<WmfPoint> Points(const Params& p, size_t at, size_t count) const {
    std::vector<WmfPoint> points;
    for (size_t i = 0; i < count && at + 2 * i + 1 < p.Words(); ++i) {
      points.push_back(Map(p.S(at + 2 * i), p.S(at + 2 * i + 1)));
    }
    return points;
  }

  // The rectangle of words (bottom, right, top, left) from at: its corners in pixels.
  std::pair<WmfPoint, WmfPoint> Corners(const Params& p, size_t at) const {
    // The corners are sorted after mapping, because a negative extent or a rectangle given
    // backwards can swap them. EllipseArc relies on this: its radii would be negative otherwise.
    const WmfPoint a = Map(p.S(at + 3), p.S(at + 2));
    const WmfPoint b = Map(p.S(at + 1), p.S(at));
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  }

  std::vector<WmfPoint> Box(const Params& p, size_t at) const {
    const auto [a, b] = Corners(p, at);
    return {a, {b.x, a.y}, b, {a.x, b.y}};
  }

  // Points of the ellipse inside the rectangle, from angle from to angle to (radians,
  // counterclockwise as seen on the screen).
  static std::vector<WmfPoint> EllipseArc(WmfPoint a, WmfPoint b, double from, double to) {
    const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
    const double rx = (b.x - a.x) / 2, ry = (b.y - a.y) / 2;
    while (to <= from) to += 2 * std::numbers::pi;
    // An end angle not past the start has been moved on by whole turns, so equal angles give a
    // full ellipse. A quarter turn gets about 18 steps, and even the smallest arc gets 2. Both
    // ends are among the points, one more than there are steps.
    const int steps =
        std::max(2, static_cast<int>(kCurveSegments * (to - from) / (2 * std::numbers::pi)));
    std::vector<WmfPoint> points;
    for (int i = 0; i <= steps; ++i) {
      const double t = from + (to - from) * i / steps;
      // Screen y grows downwards, so the sine is subtracted to make growing angles run
      // counterclockwise.
      points.push_back({cx + rx * std::cos(t), cy - ry * std::sin(t)});
    }
    return points;
  }

  std::vector<WmfPoint> Ellipse(const Params& p, size_t at) const {
    const auto [a, b] = Corners(p, at);
    std::vector<WmfPoint> points = EllipseArc(a, b, 0, 2 * std::numbers::pi);
    // After a full turn the last point repeats the first, and the shape is closed anyway.
    points.pop_back();
    return points;
  }

  std::vector<WmfPoint> RoundBox(const Params& p) const {
    const auto [a, b] = Corners(p, 2);
    // The record gives the full width and height of the corner ellipse, hence the halves. Each
    // radius is held to half the box, so that opposite corners meet at most and never cross.
    const double rx = std::min(std::abs(p.S(1) * ScaleX()) / 2, (b.x - a.x) / 2);
    const double ry = std::min(std::abs(p.S(0) * ScaleY()) / 2, (b.y - a.y) / 2);
    std::vector<WmfPoint> points;
    const double quarter = std::numbers::pi / 2;
    // The order follows the angles: top right covers 0 to 90 degrees, then top left, bottom left
    // and bottom right. The end of each arc is thus joined to the start of the next by a straight
    // side.
    const WmfPoint centres[4] = {
        {b.x - rx, a.y + ry}, {a.x + rx, a.y + ry}, {a.x + rx, b.y - ry}, {b.x - rx, b.y - ry}};
    for (int corner = 0; corner < 4; ++corner) {
      const WmfPoint c = centres[corner];
      const auto arc = EllipseArc({c.x - rx, c.y - ry}, {c.x + rx, c.y + ry}, corner * quarter,
                                  (corner + 1) * quarter);
      points.insert(points.end(), arc.begin(), arc.end());
    }
    return points;
  }

  std::vector<WmfPoint> Curve(const Params& p, uint16_t function) const {
    // The end point is in words 0 and 1, the start point in 2 and 3, the rectangle from word 4.
    const auto [a, b] = Corners(p, 4);
    const WmfPoint c{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const WmfPoint start = Map(p.S(3), p.S(2));
    const WmfPoint end = Map(p.S(1), p.S(0));
    // The start and end points serve only as directions from the centre; how far away they lie
    // does not matter.
    const auto angle = [&](WmfPoint q) { return std::atan2(c.y - q.y, q.x - c.x); };
    std::vector<WmfPoint> points = EllipseArc(a, b, angle(start), angle(end));
    // The centre as last point gives a pie its two straight sides when the shape is closed. A
    // chord is closed directly from end to start, and an arc is left open.
    if (function == kPie) points.push_back(c);
    return points;
  }

  // The source rectangle's words (height, width, y, x) from src, the destination's from dest.
  void DrawBitmap(const Params& p, size_t src, size_t dest, std::span<const uint8_t> dib) {
    const int32_t dest_h = p.S(dest), dest_w = p.S(dest + 1);
    const int32_t dest_y = p.S(dest + 2), dest_x = p.S(dest + 3);
    // The destination corners are passed on unsorted, so a negative width or height reaches the
    // canvas as a reversed pair: x 50 with width -10 gives 50 and 40 before mapping.
    canvas_.Bitmap(Map(dest_x, dest_y), Map(dest_x + dest_w, dest_y + dest_h), p.S(src + 3),
                   p.S(src + 2), p.S(src + 1), p.S(src), dib);
  }

  WmfCanvas& canvas_;
  const WmfSize size_;
  // As many slots as the header names; the position in the table is the index that select and
  // delete records use.
  std::vector<std::optional<WmfObject>> objects_;
  State state_;
  std::vector<State> saved_;
  size_t first_free_ = 0;  // no free slot of the object table lies below it
  // In pixels, mapped when it was set: a later change of the window does not move it.
  WmfPoint position_;
};

}  // namespace

Result<WmfSize> WmfPictureSize(std::span<const uint8_t> file) {
  const Result<Header> header = ReadHeader(file);
  if (!header.ok()) return Result<WmfSize>::Error(header.error);
  std::optional<WmfSize> size = header.value->placeable_size;
  if (!size) {
    // Without a placeable header the first window extent gives the size, one unit to the pixel;
    // returning false ends the walk there. The sign only tells the axis direction and is dropped.
    // If that first extent is 0 either way, the file is refused below, even if a later record
    // names a better one.
    WalkRecords(file, header.value->records_start, [&](uint16_t function, const Params& p) {
      if (function != kSetWindowExt) return true;
      size = WmfSize{std::abs(int32_t{p.S(1)}), std::abs(int32_t{p.S(0)})};
      return false;
    });
  }
  if (!size || size->width <= 0 || size->height <= 0) {
    return Result<WmfSize>::Error(Tr("метафайл не называет размер рисунка"));
  }
  if (size->width > kMaxSide || size->height > kMaxSide) {
    return Result<WmfSize>::Error(Tr("рисунок метафайла слишком велик"));
  }
  return Result<WmfSize>::Ok(*size);
}

Status<> PlayWmf(std::span<const uint8_t> file, WmfCanvas& canvas) {
  const Result<WmfSize> size = WmfPictureSize(file);
  if (!size.ok()) return Status<>::Error(size.error);
  // This cannot fail: WmfPictureSize has just read the same header with success.
  const Header header = *ReadHeader(file).value;
  Player player(header, *size.value, canvas);
  // The walk does not report why it stopped, so a file cut off among its records still gives
  // success, with what was drawn up to there.
  WalkRecords(file, header.records_start,
              [&](uint16_t function, const Params& p) { return player.Play(function, p); });
  return Status<>::Ok();
}

}  // namespace zorvan
