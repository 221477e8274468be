#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "kdx/kdx_reader.h"
#include "preview/memory_picture.h"
#include "readers/frame_source.h"

namespace zorvan::pictures {

// What the command-line tool needs of Qt's picture plugins, behind plain functions. The tool
// loads it as a module of its own only when a picture is read or written, so that converting
// FLIC and IMG files (and --help) never maps Qt. This header holds no Qt.
struct PictureModule {
  // Loads a picture file into the picture, which takes its size; Qt's reason when it cannot.
  Status<> (*load_picture)(const std::string& path, MemoryPicture& into);
  // As OpenAnimationFile.
  std::unique_ptr<FrameSource> (*open_animation)(const std::string& path);
  // Writes a library's frame as a PNG file, whole or not at all.
  Status<> (*write_frame_png)(const KdxFrame& frame, const std::string& path);
};

// The module file's one exported function gives its PictureModule.
inline constexpr const char* kPictureModuleEntry = "ZorvanPictureModule";
using PictureModuleEntry = const PictureModule* (*)();

// The functions themselves, for a program that links this library in.
const PictureModule& LinkedPictureModule();

}  // namespace zorvan::pictures
