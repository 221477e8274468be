/*
 * Dispatches a job by its kind alone, without opening the source, and hands the chosen converter's
 * result back unchanged.
 */
#include "conversion/convert_file.h"

#include "common/translation.h"
#include "conversion/convert_animation.h"
#include "conversion/convert_aseprite.h"
#include "conversion/convert_bmp_sequence.h"
#include "conversion/convert_flic.h"
#include "conversion/convert_img.h"

namespace zorvan {

ConversionResult ConvertFile(ConversionHost& host, const ConversionJob& job) {
  // The frame loops test this flag after storing a frame, so a stale one would end the new job at
  // its first frame.
  host.Control().CancelRequested = false;
  switch (job.kind) {
    case SourceKind::Flic:
      return ConvertFlic(host, job);
    case SourceKind::Img:
      return ConvertImg(host, job);
    case SourceKind::PictureSequence:
      // A sheet is one picture cut into cells, so it takes the animation path, which accepts even
      // a single cell.
      if (job.options.sheet.IsSet()) return ConvertAnimation(host, job);
      return ConvertBmpSequence(host, job);
    case SourceKind::Animation:
      return ConvertAnimation(host, job);
    case SourceKind::Aseprite:
      return ConvertAseprite(host, job);
    case SourceKind::Kdx:
      return ConversionResult::Refused(Tr("Это библиотека KDX, а не анимация"),
                                       FailureKind::CannotOpen);
    // Named without a default, so compilers that check enum switches can report a kind added
    // later.
    case SourceKind::Icon:
    case SourceKind::Metafile:
      break;
  }
  return ConversionResult::Refused(Tr("Это рисунок, а не анимация"), FailureKind::CannotOpen);
}

}  // namespace zorvan
