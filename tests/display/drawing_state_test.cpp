// What the drawing keeps between pictures gives back every surface it holds
// when it goes.
#include <gtest/gtest.h>

#include <SDL.h>

#include "drawing_state.h"

namespace {

SDL_Surface* MakeSurface() { return SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0); }

// Each surface is held once more by the test, so that the state's release
// shows in its count instead of freeing it.
TEST(DrawingStateTest, EverySurfaceHeldIsReleasedWithTheState) {
    SDL_Surface* surfaces[4] = {MakeSurface(), MakeSurface(), MakeSurface(), MakeSurface()};
    for (SDL_Surface* surface : surfaces) {
        ASSERT_NE(surface, nullptr);
        ++surface->refcount;
    }
    {
        DrawingState state;
        state.stripUnderlay = surfaces[0];
        state.helpUnderlay = surfaces[1];
        state.mapUnderlay = surfaces[2];
        state.pictureSurface = surfaces[3];
    }
    for (SDL_Surface* surface : surfaces) {
        EXPECT_EQ(surface->refcount, 1);
        SDL_FreeSurface(surface);
    }
}

}  // namespace
