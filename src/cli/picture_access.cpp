#include "cli/picture_access.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "common/translation.h"

namespace zorvan::cli {

namespace {

constexpr const char* kModuleFile = "zorvan-cli-pictures.so";

std::mutex g_lock;
const pictures::PictureModule* g_module = nullptr;
int32_t g_budget = 0;  // 0: the module's default

// Where the running program's own file is. Linux tells it through /proc; a system without /proc
// (the BSDs, macOS) needs its own call here (sysctl KERN_PROC_PATHNAME, _NSGetExecutablePath).
// Never argv[0] or the PATH: those say what was typed, not which file runs.
constexpr const char* kOwnFile = "/proc/self/exe";

// Only these two folders, both known from the program's own place, never one from the
// environment or the working folder: the module is code this program runs.
std::vector<std::filesystem::path> ModuleCandidates() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink(kOwnFile, ec);
  if (ec) return {};
  const std::filesystem::path folder = program.parent_path();
  return {folder / kModuleFile,
          (folder / ZORVAN_PICTURE_MODULE_DIR / kModuleFile).lexically_normal()};
}

Result<const pictures::PictureModule*> Load() {
  std::string tried;
  for (const std::filesystem::path& candidate : ModuleCandidates()) {
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) {
      tried += (tried.empty() ? "" : ", ") + candidate.string();
      continue;
    }
    // Never unloaded: the frame sources it hands out live on in the caller.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      return Result<const pictures::PictureModule*>::Error(
          FormatText(Tr("модуль рисунков %s не загружается: %s"), candidate.c_str(),
                     why != nullptr ? why : Tr("неизвестная ошибка")));
    }
    auto entry = reinterpret_cast<pictures::PictureModuleEntry>(
        dlsym(handle, pictures::kPictureModuleEntry));
    if (entry == nullptr || entry() == nullptr) {
      return Result<const pictures::PictureModule*>::Error(
          FormatText(Tr("модуль рисунков %s не годится: в нём нет %s"), candidate.c_str(),
                     pictures::kPictureModuleEntry));
    }
    return Result<const pictures::PictureModule*>::Ok(entry());
  }
  if (tried.empty()) {
    return Result<const pictures::PictureModule*>::Error(
        FormatText(Tr("рисунки не читаются: модуль рисунков не найти, место программы "
                      "неизвестно (%s не читается)"),
                   kOwnFile));
  }
  return Result<const pictures::PictureModule*>::Error(
      FormatText(Tr("рисунки не читаются: нет модуля рисунков (искали %s; он ставится пакетом "
                    "zorvan-cli-pictures)"),
                 tried.c_str()));
}

}  // namespace

Result<const pictures::PictureModule*> Pictures() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_module != nullptr) return Result<const pictures::PictureModule*>::Ok(g_module);
  Result<const pictures::PictureModule*> loaded = Load();
  if (loaded.ok()) {
    g_module = *loaded.value;
    if (g_budget != 0) g_module->set_picture_budget(g_budget);
  }
  return loaded;
}

void SetPictureBudget(int32_t megabytes) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_budget = megabytes;
  if (g_module != nullptr) g_module->set_picture_budget(megabytes);
}

void UseLinkedPictures(const pictures::PictureModule& module) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_module = &module;
}

}  // namespace zorvan::cli
