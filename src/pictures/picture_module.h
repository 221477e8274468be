#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"
#include "conversion/conversion_host.h"
#include "kdx/kdx_reader.h"
#include "kdx/sprite_sheet.h"
#include "preview/memory_picture.h"
#include "readers/colour_key.h"
#include "readers/frame_source.h"
#include "readers/sheet_source.h"

namespace zorvan::pictures {

// What the command-line tool needs of Qt's picture plugins, behind plain functions. The tool
// loads it as a module of its own only when a picture is read or written, so that converting
// FLIC and IMG files (and --help) never maps Qt. This header holds no Qt.
//
// Every function answers with a result and raises nothing, and so do the frame sources it hands
// out: an exception thrown in the module and caught in the program would rely on both sides
// agreeing on its type across the loaded file.
struct PictureModule {
  // Sets the picture budget in megabytes (see SetPictureBudget) for the whole process; called
  // once, before the first picture is read.
  void (*set_picture_budget)(int32_t megabytes);
  // Loads a picture file into the picture, which takes its size. Why not, when it cannot: Qt's
  // reason, or a whole message of its own for a picture that is refused (too large, no regular
  // file).
  // Transparent pixels go through the colour key.
  Status<PictureLoadFailure> (*load_picture)(const std::string& path, const ColourKey& key,
                                             MemoryPicture& into);
  // As OpenAnimationFile.
  Result<std::unique_ptr<FrameSource>> (*open_animation)(const std::string& path,
                                                         const ColourKey& key);
  // As OpenSheetFile.
  Result<std::unique_ptr<FrameSource>> (*open_sheet)(const std::string& path, const SheetGrid& grid,
                                                     const ColourKey& key);
  // As EncodeSheetPng.
  Result<std::vector<uint8_t>> (*encode_sheet_png)(const SpriteSheet& sheet);
  // Writes a library's frame as a PNG file, whole or not at all.
  Status<> (*write_frame_png)(const KdxFrame& frame, const std::string& path);
  // As PictureBytesWhileLoading: what a picture or sheet will hold, told before it is read.
  uint64_t (*picture_bytes)(const std::string& path);
};

// The module file's one exported function gives its PictureModule.
inline constexpr const char* kPictureModuleEntry = "ZorvanPictureModule";
using PictureModuleEntry = const PictureModule* (*)();

// The functions themselves, for a program that links this library in.
const PictureModule& LinkedPictureModule();

}  // namespace zorvan::pictures
