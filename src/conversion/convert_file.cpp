/*
 * Picks the conversion from the selected file's extension alone, without looking at its contents,
 * and hands back that conversion's result unchanged, or a refusal for kinds that have none.
 */
#include "conversion/convert_file.h"

#include "common/path_parts.h"
#include "conversion/convert_animation.h"
#include "conversion/convert_bmp_sequence.h"
#include "conversion/convert_flic.h"
#include "conversion/convert_img.h"

namespace zorvan {

SourceKind SourceKindOf(const std::string& path) {
  const size_t dot = ExtensionDot(path);
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
  UpperAsciiLetters(ext);
  if (ext == ".IMG") return SourceKind::Img;
  for (const char* picture : {".BMP", ".PNG", ".JPG", ".JPEG", ".TGA", ".TIF", ".TIFF"})
    if (ext == picture) return SourceKind::PictureSequence;
  if (ext == ".GIF" || ext == ".WEBP") return SourceKind::Animation;
  if (ext == ".ICO") return SourceKind::Icon;
  if (ext == ".WMF") return SourceKind::Metafile;
  if (ext == ".KDX") return SourceKind::Kdx;
  // Any other extension, or none at all, counts as a FLIC, so an unknown file is judged by
  // ConvertFlic when it reads the header.
  return SourceKind::Flic;
}

ConversionResult ConvertFile(ConversionHost& host) {
  // Cleared before the dispatch because the conversions test it as they run: left set, it would
  // stop ConvertImg before its first block.
  host.Control().CancelRequested = false;
  switch (SourceKindOf(host.SelectedFileName())) {
    case SourceKind::Flic:
      return ConvertFlic(host);
    case SourceKind::Img:
      return ConvertImg(host);
    case SourceKind::PictureSequence:
      return ConvertBmpSequence(host);
    case SourceKind::Animation:
      return ConvertAnimation(host);
    case SourceKind::Kdx:
      return ConversionResult::Refused("Это библиотека KDX, а не анимация");
    case SourceKind::Icon:
    case SourceKind::Metafile:
      break;
  }
  return ConversionResult::Refused("Это рисунок, а не анимация");
}

}  // namespace zorvan
