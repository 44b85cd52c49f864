// A fixture: the frame calls the audio, which calls the controls, which call the frame.
#pragma once
#include "layer.h"
void frame_pass();
