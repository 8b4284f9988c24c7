// A bulletin as a picture, through libansilove: 80 columns of the PC font.
#pragma once

#include <string>

#include "platform/status.h"

// Renders the ANSI file at `input` into the PNG file `output`.
Status RenderBulletin(const std::string& input, const std::string& output);
