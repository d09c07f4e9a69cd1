#pragma once
// The sounds, music and video of the generated data pack, synthesised: the
// balloon's burner, the wind in the oaks, the two opening videos and the
// main theme of the music.

#include <cstdint>
#include <vector>

namespace bm::datapack {

// "Sounds\Brenner.wav": a quarter second of hiss, looped.
std::vector<uint8_t> BurnerSound();

// "Sounds\Wind.wav": two seconds of soft wind in leaves, looped.
std::vector<uint8_t> WindSound();

// "Videos\NVX.wmv": 2.5 s of 640 x 360 in which a band of light sweeps
// across a dark plate and the plate brightens.
std::vector<uint8_t> OpeningVideo();

// "Videos\Korvane.wmv": 2 s of 640 x 360 in which rings of amber light run
// out from the middle of a dark plate, fading in and out.
std::vector<uint8_t> SecondOpeningVideo();

// "Music\brindle_march.wma": 16 s of plucked arpeggios over a bass line in
// A minor, 44.1 kHz stereo.
std::vector<uint8_t> MainTheme();

}  // namespace bm::datapack
