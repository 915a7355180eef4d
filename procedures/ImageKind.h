// Which kind an Intel HEX image is, told by where its data goes: the firmware and the
// settings-reset image write to different memories of the receiver, in different 256 MB windows
// of the address space (flash at 0x8xxxxxxx, the settings memory at 0xCxxxxxxx; both also write
// to the low window). A file sent as one kind whose data reaches a window the built-in image of
// that kind never writes to is the other kind, or no image for this receiver. The windows come
// from the built-in images, so a release with other images brings its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "procedures/EmbeddedImages.h"

// Every address window is this large: the top four bits of a 32-bit address.
constexpr int ImageKindWindowBits = 28;

// Empty when every data byte of image lies in a window the built-in image writes to, else why not:
// "its data at 0xC0000000-0xC001006C lies outside the address windows of the built-in firmware
// image (0x00000000-0x0FFFFFFF, 0x80000000-0x8FFFFFFF)". kindName names the kind ("firmware").
// Nothing is refused when there is no built-in image to compare with.
std::string ImageKindMismatch(const uint8_t* image, size_t size, const uint8_t* builtIn, size_t builtInSize,
                              const char* kindName);

// The same against the built-in image of type (FirmwareImageType, SettingsResetImageType) for the
// file at path: false with error "PATH: ... : this is not a firmware image" when it does not fit.
bool CheckImageKind(const TResourceBlock& image, const char* type, const std::string& path, std::string& error);
