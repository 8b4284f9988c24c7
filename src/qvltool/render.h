// A bulletin as a picture, through libansilove: 80 columns of the PC font.
#pragma once

#include <string>

// Renders the ANSI file at `input` into the PNG file `output`. Returns an
// error text, or empty.
std::string RenderBulletin(const std::string& input, const std::string& output);
