// Whole sounds read through the player's streaming interface, for tests that look at all of a sound.
#pragma once

#include "check/MpegDecoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decoded sound: interleaved signed 16-bit samples.
struct Pcm
{
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const
    {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    double seconds() const
    {
        return rate > 0 ? static_cast<double>(frames()) / static_cast<double>(rate) : 0.0;
    }
};

// Reads a source to its end, chunkSize samples at a time, as an output does while it plays it.
template <std::size_t chunkSize = 8192> std::vector<std::int16_t> readAll(briefwart::check::PcmSource& source)
{
    std::vector<std::int16_t> samples;
    std::array<std::int16_t, chunkSize> chunk{};
    while (const std::size_t count = source.read(chunk.data(), chunk.size()))
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
    return samples;
}

// Decodes a whole file through player.open() (a player or a decoder), with its errors.
template <typename Player> Pcm decode(const Player& player, const std::string& path)
{
    const auto source = player.open(path);
    Pcm pcm;
    pcm.rate = source->rate();
    pcm.channels = source->channels();
    pcm.samples = readAll(*source);
    return pcm;
}
