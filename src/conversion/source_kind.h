#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvan {

// What a file is to the program. A picture sequence is numbered files of any picture format the
// host reads (BMP, PNG, JPEG, TGA, TIFF); an animation (GIF, WebP) of one frame is a picture of
// such a sequence too. A KDX library is what the conversions make, not a source: the window
// program shows it in its library viewer. Icons and metafiles are shown, never converted.
// An Aseprite file is the sprite an artist draws, composed as Aseprite exports it.
enum class SourceKind { Flic, Img, PictureSequence, Animation, Icon, Metafile, Kdx, Aseprite };

// One row of the table that tells source kinds apart: the upper-cased extensions (with their dot,
// separated by spaces) that name the kind, and the bytes that mark it at a fixed offset from the
// file's start, for a file whose extension names no kind. A row without magic is known by its
// extensions alone.
struct SourceSniffer {
  SourceKind kind;
  std::string_view extensions;
  std::size_t magic_offset = 0;
  std::string_view magic = {};
};

// The program's table. Whatever no row claims is read as a FLIC all the same, whatever its
// extension, and the FLIC rows only tell a file that says it is one from one that does not.
std::span<const SourceSniffer> SourceSniffers();

// The kind that a row of table claims path for: the first row that lists its extension; else,
// for a file whose extension no row lists, the first row whose magic number head (the file's
// first bytes) holds; nothing when no row claims it.
std::optional<SourceKind> SniffSourceKind(std::string_view path, std::span<const uint8_t> head,
                                          std::span<const SourceSniffer> table = SourceSniffers());

// The kind of the file at path, decided once where a job is made (the command line, the window,
// the walk over a tree): the kind a row claims it for, else a FLIC. Its first bytes are read only
// when its extension names no kind and a row of another kind than FLIC has a magic number.
SourceKind SourceKindOf(const std::string& path);
// The kind a row claims the file at path for, its first bytes read whenever its extension names
// no kind; nothing for a file that is a FLIC only because nothing else claims it (a notes file
// beside the animations in a folder).
std::optional<SourceKind> ClaimedSourceKind(const std::string& path);

}  // namespace zorvan
