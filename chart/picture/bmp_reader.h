#pragma once
// Reads a 24-bit uncompressed BMP file into a canvas (pictures to convert,
// and checks of written ones). Every size in the file is checked against
// the bytes that are there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "chart/picture/picture_canvas.h"

std::optional<PixelCanvas> ReadBmp24(std::string_view bytes, std::string& error);
std::optional<PixelCanvas> ReadBmp24File(const std::filesystem::path& path, std::string& error);
