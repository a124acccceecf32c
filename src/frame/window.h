// The window every frame fills.
#pragma once

// Its size in pixels: the drawing layers and the screen are this size.
constexpr int gfx_width = 640;
constexpr int gfx_height = 480;
