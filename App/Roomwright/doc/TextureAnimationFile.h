// The texture animation file the library's texture page edits: UTF-16LE text without a
// byte-order mark, lines ending in CR LF:
//   <TextureAnimation PositonX='%f' PositonY='%f' PositonZ='%f' Size='%f' Loop='true|false'>
//   <TextureItem FileUrl='...'></TextureItem>     one per image, in playing order
//   </TextureAnimation>
// Size is a percentage; Loop is on only for the exact text "true".
#pragma once

#include <string>
#include <vector>

namespace rw {

struct TextureAnimation {
    float X = 0, Y = 0, Z = 0, Size = 0;
    bool Loop = false;
    std::vector<std::wstring> Images;
};

// The file's text. The image names are written as they are listed.
std::wstring TextureAnimationText(const TextureAnimation &animation);
// The text's UTF-16LE bytes.
std::string TextureAnimationBytes(const std::wstring &text);
// The text of the file's bytes taken as UTF-16LE (an odd last byte is dropped).
std::wstring TextureAnimationFromBytes(const std::string &bytes);

// Reads the numbers, the loop flag and the images of a file's text. False when the text has
// no TextureAnimation element; the numbers and loop flag then read as 0 and off, and no
// images are read.
bool ReadTextureAnimation(const std::wstring &text, TextureAnimation &animation);

} // namespace rw
