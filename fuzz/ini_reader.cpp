#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/conversion_settings.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

// Any bytes as a settings file: every setting read from it stays within its range, its lines stay
// within their bound, and a value written into it comes back as written while every other key
// keeps its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zorvan::IniFile ini(text);

  zorvan::ConversionSettings settings;
  const int32_t page = zorvan::ReadSettings(ini, settings);
  if (page < 0 || page > 4) __builtin_trap();
  for (const zorvan::SettingField& f : zorvan::SettingFields()) {
    const int32_t v = f.get(settings);
    const int32_t lo = f.name == std::string_view("FrameSizeMode") ? -1 : f.min;
    if (v < lo || v > f.max) __builtin_trap();
  }
  for (auto w : {zorvan::DesktopWindow::ImageForm, zorvan::DesktopWindow::MultPageDlg}) {
    if (auto p = zorvan::ReadPlacement(ini, w, {})) {
      if (p->state < 0 || p->state > 2) __builtin_trap();
    }
  }
  if (ini.ReadString("ImageForm", "LastDir", "").size() > zorvan::IniFile::kMaxString * 4)
    __builtin_trap();

  // Lines past the bound are not read.
  const std::string before = ini.Text();
  size_t lines = 0;
  for (const char c : before) lines += c == '\n';
  if (lines > zorvan::IniFile::kMaxLines) __builtin_trap();
  if (lines + 4 >= zorvan::IniFile::kMaxLines) return 0;  // no room left to write a key
  const zorvan::IniFile reread(before);
  const auto kdx = reread.Value("KDX", "FrameKDX");
  const auto dir = reread.Value("ImageForm", "LastDir");
  if (ini.Value("KDX", "FrameKDX") != kdx || ini.Value("ImageForm", "LastDir") != dir)
    __builtin_trap();

  const std::string_view value = text.substr(0, text.find_first_of("\r\n"));
  zorvan::IniFile written(before);
  written.WriteString("Fuzz", "Key", text);
  written.WriteString("KDX", "Left", value);
  const zorvan::IniFile after(written.Text());
  if (after.Value("Fuzz", "Key") != value || after.Value("KDX", "Left") != value) __builtin_trap();
  if (after.Value("KDX", "FrameKDX") != kdx || after.Value("ImageForm", "LastDir") != dir)
    __builtin_trap();
  return 0;
}
