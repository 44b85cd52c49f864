// The page's entry (web/web_main.cpp), as its host table names it to the reset registry:
// the page's own state, reset with all the demo's state by demo_reset.
#pragma once

// The page's phase, audio, timer and frame state as when the page has loaded.
void web_reset();
