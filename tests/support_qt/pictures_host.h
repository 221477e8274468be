#pragma once

#include <memory>
#include <string>

#include "support/scripted_host.h"

namespace zorvan::testing {

// The scripted host's load_picture hook for the Qt picture tests: loads any picture Qt reads
// into the host's preview, as the command-line tool does.
bool LoadPictureIntoPreview(ScriptedHost& host, const std::string& path);

// The scripted host's open_animation hook: the animation, or its refusal, as the window program's
// host answers.
Result<std::unique_ptr<FrameSource>> OpenAnimationForHost(const std::string& path);

}  // namespace zorvan::testing
