// The bitmap video player: owns the seven videos' places and directions and the
// expansion table. Main thread only.
#include "effects/video.h"

std::uint8_t* dd;
std::uint8_t* onnettomuus;
std::uint8_t* na_eka;
std::uint8_t* na_toka;
std::uint8_t* paa;
std::uint8_t* siunaus;
std::uint8_t* ukko;
