// Test movies made with the ffmpeg program at test time; nothing binary is kept in the tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sc::dshow::testing {

// Makes `file` with ffmpeg: `video` a test pattern of the given size, `audio` a 440 Hz tone.
// False when ffmpeg fails.
inline bool MakeMovie(const std::filesystem::path &file, double seconds, bool video, bool audio,
                      int width = 160, int height = 120) {
    std::string command = "ffmpeg -loglevel error -y";
    std::string d = std::to_string(seconds);
    if (video)
        command += " -f lavfi -i testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                   ":rate=25:duration=" + d;
    if (audio)
        command += " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + d;
    std::string ext = file.extension().string();
    if (ext == ".mpg" || ext == ".mpeg")
        command += video ? " -c:v mpeg1video -b:v 400k" : "";
    else if (ext == ".asf")
        command += video ? " -c:v wmv2" : "";
    else
        command += video ? " -c:v mpeg4" : "";
    if (audio)
        command += ext == ".asf"                     ? " -c:a wmav2"
                   : ext == ".mpg" || ext == ".mpeg" ? " -c:a mp2"
                                                     : " -c:a pcm_s16le";
    command += " '" + file.string() + "'";
    return std::system(command.c_str()) == 0;
}

} // namespace sc::dshow::testing
