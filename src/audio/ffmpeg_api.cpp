/*
 * Opens FFmpeg's avutil, avcodec and avformat by the major versions the program was built against.
 * It fills one table with every function named in VZ_FFMPEG_FUNCTIONS and hands out a pointer to
 * that table. A library that will not open, or a symbol that cannot be found, becomes error text
 * instead.
 */
#include "audio/ffmpeg_api.hpp"

#include <dlfcn.h>

#include <utility>
#include <vector>

namespace vz::audio {

namespace {

std::expected<FfmpegApi, std::string> load() {
  std::vector<void*> libraries;
  for (const auto& [name, major] : {std::pair{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                    std::pair{"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                    std::pair{"avformat", LIBAVFORMAT_VERSION_MAJOR}}) {
    const std::string file = "lib" + std::string(name) + ".so." + std::to_string(major);
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      return std::unexpected("cannot load " + file + ": " + (why ? why : "unknown error"));
    }
    libraries.push_back(library);  // never closed: the functions stay in use
  }
  // Searches the libraries in the order they were opened, so the first one that exports a name
  // supplies it.
  const auto find = [&](const char* symbol) -> void* {
    for (void* library : libraries)
      if (void* found = dlsym(library, symbol)) return found;
    return nullptr;
  };
  FfmpegApi api;
#define VZ_FFMPEG_RESOLVE(name)                                                   \
  api.name = reinterpret_cast<decltype(&::name)>(find(#name));                    \
  if (!api.name) return std::unexpected(std::string("FFmpeg has no function ") + #name);
  VZ_FFMPEG_FUNCTIONS(VZ_FFMPEG_RESOLVE)
#undef VZ_FFMPEG_RESOLVE
  return api;
}

}  // namespace

std::expected<const FfmpegApi*, std::string> ffmpeg() {
  // Loaded once, under the language's static initialization guard. A failure is kept as well, so
  // later calls return the same text without retrying.
  static const std::expected<FfmpegApi, std::string> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace vz::audio
